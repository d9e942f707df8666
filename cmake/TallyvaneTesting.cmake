# GoogleTest in both trees and one helper to declare a test program:
#
#   tallyvane_add_gtest(<name> SOURCES <files...> LIBRARIES <targets...> [LABELS <label>]
#                       [DISPLAY] [MOUNTS] [OWN_MAIN])
#
# Natively every test case becomes a ctest test. In the Windows tree the program is a real
# Windows executable that ctest starts under Wine (the toolchain's emulator) as one test.
# DISPLAY gives the program an X display: natively an Xvfb server of its own; in the Windows
# tree the display of the Wine run (see scripts/wine-run.sh). MOUNTS gives it the small test file systems
# (tests/support/mounts.h) and runs its tests one at a time. OWN_MAIN leaves main() to the
# program's sources.

if(WIN32)
  set(TALLYVANE_GTEST_SOURCE_DIR "/usr/src/googletest"
      CACHE PATH "GoogleTest source tree, compiled for the Windows tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${TALLYVANE_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

find_program(TALLYVANE_XVFB_RUN xvfb-run)

# The test file systems, mounted once per ctest run by a fixture.
set(TALLYVANE_TEST_MOUNTS "${CMAKE_BINARY_DIR}/test-mounts")
add_test(NAME mounts.setup
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/test-mounts.sh" setup "${TALLYVANE_TEST_MOUNTS}")
add_test(NAME mounts.cleanup
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/test-mounts.sh" cleanup "${TALLYVANE_TEST_MOUNTS}")
set_tests_properties(mounts.setup PROPERTIES FIXTURES_SETUP tv_mounts)
set_tests_properties(mounts.cleanup PROPERTIES FIXTURES_CLEANUP tv_mounts)
if(WIN32)
  # Wine shows the host's root as drive Z:.
  set(TALLYVANE_TEST_MOUNTS_SEEN "Z:${TALLYVANE_TEST_MOUNTS}")
else()
  set(TALLYVANE_TEST_MOUNTS_SEEN "${TALLYVANE_TEST_MOUNTS}")
endif()

function(tallyvane_add_gtest name)
  cmake_parse_arguments(ARG "DISPLAY;MOUNTS;OWN_MAIN" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set(gtest_main GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(gtest_main GTest::gtest)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock ${gtest_main}
                                        tallyvane_options)
  set(display_prefix "")
  if(ARG_DISPLAY)
    if(NOT TALLYVANE_XVFB_RUN)
      message(FATAL_ERROR "${name} needs xvfb-run; run scripts/setup.sh")
    endif()
    set(display_prefix ${TALLYVANE_XVFB_RUN} -a -s "-screen 0 1280x720x24")
  endif()

  # One label per program (a list cannot pass through gtest_discover_tests' properties).
  if(ARG_LABELS)
    set(label ${ARG_LABELS})
  elseif(WIN32)
    set(label windows)
  else()
    set(label native)
  endif()
  set(properties "")
  if(ARG_MOUNTS)
    set(properties FIXTURES_REQUIRED tv_mounts RUN_SERIAL TRUE
                   ENVIRONMENT "TV_TEST_MOUNTS=${TALLYVANE_TEST_MOUNTS_SEEN}")
  endif()

  if(WIN32)
    if(ARG_DISPLAY)
      # The emulator gives the program a display (scripts/wine-run.sh). One wineserver serves
      # the whole prefix and its virtual desktop is shared: GUI programs take turns.
      add_test(NAME ${name} COMMAND env TV_WINE_DISPLAY=1 ${CMAKE_CROSSCOMPILING_EMULATOR}
                                    $<TARGET_FILE:${name}>)
      list(APPEND properties RESOURCE_LOCK wine_desktop)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${label} ${properties})
  else()
    if(ARG_DISPLAY)
      # Discovery and each discovered case start the program under its own server.
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${display_prefix})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         TEST_PREFIX "${name}." PROPERTIES LABELS ${label} ${properties})
  endif()
endfunction()

# Windows tree: one test that every given executable or DLL imports only system DLLs.
function(tallyvane_check_imports)
  if(NOT WIN32)
    return()
  endif()
  find_program(TALLYVANE_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump
               REQUIRED)
  set(files "")
  foreach(target IN LISTS ARGN)
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  add_test(NAME imports COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-imports.sh"
                                "${TALLYVANE_OBJDUMP}" ${files})
  set_tests_properties(imports PROPERTIES LABELS windows)
endfunction()
