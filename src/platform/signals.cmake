# The program's orderly end on SIGTERM and SIGINT, through the GLib loop.
pkg_check_modules(TOVRELIN_SIGNALS_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_library(tovrelin_platform_signals STATIC linux/glib_termination_signals.cpp)
target_include_directories(tovrelin_platform_signals PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_signals PRIVATE PkgConfig::TOVRELIN_SIGNALS_GLIB)
