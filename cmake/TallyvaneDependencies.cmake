# Third-party libraries, found the same way in every tree and exposed under one name each:
#   Tallyvane::lz4  - LZ4 block API
#   Tallyvane::obs  - libobs and the OBS frontend API 30.2.3 (and obs-websocket's plugin API header)
#   Tallyvane::json - nlohmann/json 3.11.2 (the installer's collection restore)
# Natively the system's packages are used; the Windows tree compiles Debian's sources, which
# scripts/setup.sh fetches into the dependency cache and links as .deps/lz4.

if(WIN32)
  set(TALLYVANE_LZ4_SOURCE_DIR "${CMAKE_SOURCE_DIR}/.deps/lz4"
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

# libobs and the OBS frontend API 30.2.3, exposed as Tallyvane::obs. They come from the OBS
# builds of this project: scripts/setup.sh builds the OBS Studio 30.2.3 application from Debian's
# source into the machine's dependency cache and links .deps/obs-studio to it, and builds the
# same source's libobs for Windows (obs.dll, obs-frontend-api.dll, libobs-opengl.dll) into
# .deps/obs-windows. The module compiles against the headers (obs-websocket-api.h among them),
# the test hosts run those libobs builds, and the acceptance tests run the application.
#   native:  the installed CMake packages (OBS::libobs, OBS::obs-frontend-api);
#   Windows: the same headers, and the import libraries that the link of the Windows obs.dll
#            and obs-frontend-api.dll made, so the module binds to what those DLLs export.
#
# scripts/install-plugin.sh instead builds the module against the OBS Studio a user has
# (TALLYVANE_INSTALLED_OBS, the linux-install preset): TALLYVANE_OBS_PREFIX then names that OBS's
# prefix (/usr for a distribution's package) or a libobs of the same version built for it, and
# any libobs from 30.2 on, the oldest whose API the module uses, is taken.
option(TALLYVANE_INSTALLED_OBS
       "Build the module against an installed OBS Studio 30.2 or newer in TALLYVANE_OBS_PREFIX" OFF)
set(TALLYVANE_OBS_OLDEST 30.2)
set(TALLYVANE_OBS_PREFIX "${CMAKE_SOURCE_DIR}/.deps/obs-studio"
    CACHE PATH "Prefix of the OBS Studio 30.2.3 build made by scripts/setup.sh")
if(NOT EXISTS "${TALLYVANE_OBS_PREFIX}/include/obs/obs-websocket-api.h")
  if(TALLYVANE_INSTALLED_OBS)
    message(FATAL_ERROR "${TALLYVANE_OBS_PREFIX}/include/obs/obs-websocket-api.h not found: "
                        "the OBS Studio there lacks its development files")
  endif()
  message(FATAL_ERROR "OBS Studio 30.2.3 not found in ${TALLYVANE_OBS_PREFIX}; run scripts/setup.sh")
endif()

if(WIN32)
  set(TALLYVANE_OBS_WINDOWS_PREFIX "${CMAKE_SOURCE_DIR}/.deps/obs-windows"
      CACHE PATH "Prefix of the Windows libobs 30.2.3 build made by scripts/setup.sh")
  add_library(Tallyvane::obs INTERFACE IMPORTED)
  foreach(_tv_lib IN ITEMS obs obs-frontend-api)
    set(_tv_implib "${TALLYVANE_OBS_WINDOWS_PREFIX}/lib/lib${_tv_lib}.dll.a")
    if(NOT EXISTS "${_tv_implib}")
      message(FATAL_ERROR "${_tv_implib} not found; run scripts/setup.sh")
    endif()
    add_library(tallyvane_obs_${_tv_lib} UNKNOWN IMPORTED)
    set_target_properties(tallyvane_obs_${_tv_lib} PROPERTIES IMPORTED_LOCATION "${_tv_implib}")
    target_link_libraries(Tallyvane::obs INTERFACE tallyvane_obs_${_tv_lib})
  endforeach()
  target_include_directories(Tallyvane::obs SYSTEM INTERFACE "${TALLYVANE_OBS_PREFIX}/include/obs")
  target_compile_definitions(Tallyvane::obs INTERFACE HAVE_OBSCONFIG_H)
else()
  list(PREPEND CMAKE_PREFIX_PATH "${TALLYVANE_OBS_PREFIX}")
  if(TALLYVANE_INSTALLED_OBS)
    # libobs's package accepts only its own major version, so a newer major is checked here.
    find_package(libobs REQUIRED)
    if(libobs_VERSION VERSION_LESS TALLYVANE_OBS_OLDEST)
      message(FATAL_ERROR "libobs ${libobs_VERSION} in ${libobs_DIR} is older than "
                          "${TALLYVANE_OBS_OLDEST}, the oldest the module is built for")
    endif()
    message(STATUS "Building against libobs ${libobs_VERSION} of ${libobs_DIR}")
  else()
    find_package(libobs 30.2.3 EXACT REQUIRED)
  endif()
  find_package(obs-frontend-api REQUIRED)
  add_library(Tallyvane::obs INTERFACE IMPORTED)
  target_link_libraries(Tallyvane::obs INTERFACE OBS::libobs OBS::obs-frontend-api)
endif()

# nlohmann/json 3.11.2 (header-only), exposed as Tallyvane::json: Debian's nlohmann-json3-dev in
# both trees. Natively through its CMake package; the Windows tree must never search
# /usr/include (glibc's headers break mingw), so it gets a folder of its own that holds only a
# link to /usr/include/nlohmann.
set(TALLYVANE_JSON_VERSION 3.11.2)
if(WIN32)
  set(_tv_json_headers "/usr/include/nlohmann")
  set(_tv_json_macros "${_tv_json_headers}/detail/abi_macros.hpp")
  if(NOT EXISTS "${_tv_json_macros}")
    message(FATAL_ERROR "nlohmann/json not found in ${_tv_json_headers}; run scripts/setup.sh")
  endif()
  file(STRINGS "${_tv_json_macros}" _tv_json_lines
       REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) ")
  set(_tv_json_found "")
  foreach(_tv_line IN LISTS _tv_json_lines)
    string(REGEX REPLACE ".*VERSION_[A-Z]+ ([0-9]+).*" "\\1" _tv_part "${_tv_line}")
    list(APPEND _tv_json_found "${_tv_part}")
  endforeach()
  list(JOIN _tv_json_found "." _tv_json_found)
  if(NOT _tv_json_found VERSION_EQUAL TALLYVANE_JSON_VERSION)
    message(FATAL_ERROR "nlohmann/json ${TALLYVANE_JSON_VERSION} expected, found ${_tv_json_found}")
  endif()
  set(_tv_json_include "${CMAKE_BINARY_DIR}/_deps/json-include")
  file(MAKE_DIRECTORY "${_tv_json_include}")
  file(CREATE_LINK "${_tv_json_headers}" "${_tv_json_include}/nlohmann" SYMBOLIC)
  add_library(Tallyvane::json INTERFACE IMPORTED)
  target_include_directories(Tallyvane::json SYSTEM INTERFACE "${_tv_json_include}")
else()
  find_package(nlohmann_json ${TALLYVANE_JSON_VERSION} EXACT REQUIRED)
  add_library(Tallyvane::json ALIAS nlohmann_json::nlohmann_json)
endif()
