# Opening files and folders with the desktop's default handlers (GIO).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# GDesktopAppInfo, the desktop-file lookup by id.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
add_library(tovrelin_platform_gio STATIC linux/gio_opener.cpp)
target_include_directories(tovrelin_platform_gio PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_gio PUBLIC tovrelin_app_core PRIVATE PkgConfig::GIO PkgConfig::GIO_UNIX)
