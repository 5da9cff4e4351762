# The tray icon: a StatusNotifierItem with its D-Bus menu, over GDBus.
pkg_check_modules(TOVRELIN_SNI REQUIRED IMPORTED_TARGET GLOBAL gio-2.0 gdk-pixbuf-2.0)
add_library(tovrelin_platform_tray STATIC linux/dbus_menu.cpp linux/sni_tray.cpp)
target_include_directories(tovrelin_platform_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_tray PUBLIC tovrelin_app_core PRIVATE PkgConfig::TOVRELIN_SNI)
