# Global hotkeys and the mouse-button and Escape watchers on X11.
pkg_check_modules(TOVRELIN_X11_INPUT REQUIRED IMPORTED_TARGET x11 xi)
add_library(tovrelin_platform_x11_triggers STATIC
  linux/x11_hotkeys.cpp
  linux/x11_input_watch.cpp
  linux/x11_keys.cpp
  linux/x11_probe.cpp
  linux/x11_trigger_thread.cpp
  linux/x11_xinput.cpp
)
target_link_libraries(tovrelin_platform_x11_triggers PUBLIC tovrelin_app_core tovrelin_platform_x11_errors PkgConfig::TOVRELIN_X11_INPUT PRIVATE tovrelin_platform_owner_thread)
