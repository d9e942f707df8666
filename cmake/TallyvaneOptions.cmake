# Compiler settings shared by every target of the project.

add_library(tallyvane_options INTERFACE)
target_compile_features(tallyvane_options INTERFACE cxx_std_20)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tallyvane_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                     -Wconversion -Wno-sign-conversion)
endif()

# Release builds carry debug information too; the deliverables' own is split off into files
# beside them (TallyvaneDeliverables.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tallyvane_options INTERFACE $<$<CONFIG:Release>:-g>)
endif()

if(WIN32)
  # The deliverables and test programs import only system DLLs.
  target_compile_definitions(tallyvane_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                         NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_options(tallyvane_options INTERFACE -static)
endif()

if(TALLYVANE_SANITIZE AND TALLYVANE_SANITIZE_THREAD)
  message(FATAL_ERROR "TALLYVANE_SANITIZE and TALLYVANE_SANITIZE_THREAD exclude each other")
endif()

if(TALLYVANE_SANITIZE_THREAD)
  target_compile_options(tallyvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tallyvane_options INTERFACE -fsanitize=thread)
endif()

if(TALLYVANE_SANITIZE)
  set(_tv_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
              -fno-omit-frame-pointer)
  target_compile_options(tallyvane_options INTERFACE ${_tv_san})
  target_link_options(tallyvane_options INTERFACE ${_tv_san})
endif()

if(TALLYVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR WIN32)
    message(FATAL_ERROR "TALLYVANE_FUZZ needs clang in a native tree; use the linux-fuzz preset")
  endif()
  # Coverage feedback for libFuzzer from every target, the engine included; only the fuzz
  # targets themselves link libFuzzer (tests/fuzz).
  target_compile_options(tallyvane_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
