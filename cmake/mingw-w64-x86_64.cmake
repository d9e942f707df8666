# Cross toolchain for the Windows tree: mingw-w64 with the posix thread model, so std::thread,
# std::mutex and std::filesystem work. Test programs run under Wine through the emulator.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tv_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tv_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tv_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_tv_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tv_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(_tv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tv_root}/scripts/wine-run.sh")
