# The product's version: project(VERSION) in the top CMakeLists.txt is the one place it is
# written. Everything that shows it takes it from there:
#   Tallyvane::version - the generated header "tallyvane/version.h" (TALLYVANE_VERSION, its
#                        UTF-16 form and parts) for the module's log line, the window's title and
#                        class, and the installer program's box title;
#   the installer program's version block and manifest, configured from PROJECT_VERSION
#   (installer/setup), and the package, built with --version ${PROJECT_VERSION}
#   (installer/package).

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  # The version block and the manifest need exactly major.minor.patch.
  message(FATAL_ERROR "project(VERSION) must be major.minor.patch, not '${PROJECT_VERSION}'")
endif()

set(_tv_version_include "${CMAKE_BINARY_DIR}/generated/version")
configure_file("${CMAKE_CURRENT_LIST_DIR}/version.h.in"
               "${_tv_version_include}/tallyvane/version.h" @ONLY)
add_library(tallyvane_version INTERFACE)
target_include_directories(tallyvane_version INTERFACE "${_tv_version_include}")
add_library(Tallyvane::version ALIAS tallyvane_version)
