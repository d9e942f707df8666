# Third-party libraries, found the same way in every tree and exposed under one name each:
#   Tallyvane::lz4 - LZ4 block API
# Natively the system's packages are used; the Windows tree compiles Debian's sources, which
# scripts/setup.sh fetches into .deps/.

if(WIN32)
  set(TALLYVANE_LZ4_SOURCE_DIR "${CMAKE_SOURCE_DIR}/.deps/src/lz4-1.9.4"
      CACHE PATH "Debian's lz4 source tree, compiled for the Windows tree")
  if(NOT EXISTS "${TALLYVANE_LZ4_SOURCE_DIR}/lib/lz4.c")
    message(FATAL_ERROR "LZ4 source not found in ${TALLYVANE_LZ4_SOURCE_DIR}; run scripts/setup.sh")
  endif()
  add_library(tallyvane_lz4 STATIC "${TALLYVANE_LZ4_SOURCE_DIR}/lib/lz4.c")
  target_include_directories(tallyvane_lz4 SYSTEM PUBLIC "${TALLYVANE_LZ4_SOURCE_DIR}/lib")
  add_library(Tallyvane::lz4 ALIAS tallyvane_lz4)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
  add_library(Tallyvane::lz4 ALIAS PkgConfig::LZ4)
endif()
