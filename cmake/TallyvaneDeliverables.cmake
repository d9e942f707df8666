# What a user receives ships without its debug information, which stays beside it in the build
# tree so that a crash can still be symbolised:
#
#   tallyvane_split_debug_info(<target>)
#
# A post-build step of <target> copies the debug sections of its file into <file>.debug beside
# it, strips the file (debug sections and the symbols no relocation needs) and adds a
# .gnu_debuglink section naming <file>.debug with its CRC-32, where gdb, addr2line and
# symbolisers look. The step belongs to the target's link step, so whatever depends on the
# target (the package, the installer program, the tests) only ever sees the stripped file.
#
# The deliverables: tallyvane.dll, actions.dll and Tallyvane-Setup-x64.exe in the Windows tree,
# tallyvane.so in the native release trees (linux-install's is the one scripts/install-plugin.sh
# installs).
# Sanitizer and fuzz trees keep their files whole: they never ship, and their reports read the
# debug information in place. scripts/check-stripped.py checks the result.

if(WIN32)
  find_program(TALLYVANE_OBJCOPY NAMES ${CMAKE_CXX_COMPILER_TARGET}-objcopy
                                       x86_64-w64-mingw32-objcopy REQUIRED)
else()
  find_program(TALLYVANE_OBJCOPY NAMES objcopy REQUIRED)
endif()

function(tallyvane_split_debug_info target)
  if(TALLYVANE_SANITIZE OR TALLYVANE_SANITIZE_THREAD OR TALLYVANE_FUZZ)
    return()
  endif()
  set(file "$<TARGET_FILE:${target}>")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${TALLYVANE_OBJCOPY}" --only-keep-debug "${file}" "${file}.debug"
    COMMAND "${TALLYVANE_OBJCOPY}" --strip-debug --strip-unneeded
            "--add-gnu-debuglink=${file}.debug" "${file}"
    COMMENT "Moving the debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
