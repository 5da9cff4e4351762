# The one X error handler of the process: every X11 backend links this
# library so that a single handler serves all their connections.
pkg_check_modules(TOVRELIN_X11_CORE REQUIRED IMPORTED_TARGET x11)
add_library(tovrelin_platform_x11_errors STATIC linux/x11_error_trap.cpp)
target_include_directories(tovrelin_platform_x11_errors PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_x11_errors PUBLIC PkgConfig::TOVRELIN_X11_CORE)
