# The desktop facilities of text insertion and field context: the X11 window
# system, typed input and clipboard, the AT-SPI field access, and the
# composition of them all.

pkg_check_modules(TOVRELIN_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xtst xres xfixes)
add_library(tovrelin_platform_x11 STATIC
  linux/x11_clipboard.cpp
  linux/x11_clipboard_handover.cpp
  linux/x11_clipboard_items.cpp
  linux/x11_clipboard_owner.cpp
  linux/x11_clipboard_serving.cpp
  linux/x11_clipboard_snapshot.cpp
  linux/x11_typed_input.cpp
  linux/x11_window_system.cpp
)
target_link_libraries(tovrelin_platform_x11 PUBLIC tovrelin_app_core tovrelin_text tovrelin_platform_x11_errors PRIVATE tovrelin_platform_owner_thread PkgConfig::TOVRELIN_X11)

# The accessibility bus spoken through GDBus on a connection of our own.
pkg_check_modules(TOVRELIN_ATSPI REQUIRED IMPORTED_TARGET GLOBAL gio-2.0 gobject-2.0 glib-2.0)
add_library(tovrelin_platform_atspi STATIC
  linux/atspi_bus.cpp
  linux/atspi_field_access.cpp
  linux/atspi_queries.cpp
  linux/atspi_thread.cpp
  linux/process_ancestry.cpp
)
target_link_libraries(tovrelin_platform_atspi PUBLIC tovrelin_app_core tovrelin_text PRIVATE tovrelin_platform_glib PkgConfig::TOVRELIN_ATSPI)

add_library(tovrelin_platform_desktop STATIC linux/linux_desktop.cpp linux/own_process.cpp linux/xdg_application_catalog.cpp)
target_link_libraries(tovrelin_platform_desktop PUBLIC tovrelin_platform_x11 tovrelin_platform_atspi)
