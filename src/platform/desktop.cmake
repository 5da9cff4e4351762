# The desktop facilities of text insertion and field context: pure text
# helpers, the X11 window system, typed input and clipboard, and the
# composition of them all.
add_library(tovrelin_platform_text STATIC text_units.cpp)
target_include_directories(tovrelin_platform_text PUBLIC ${PROJECT_SOURCE_DIR}/src)

pkg_check_modules(TOVRELIN_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xtst xres xfixes)
add_library(tovrelin_platform_x11 STATIC
  linux/x11_clipboard.cpp
  linux/x11_typed_input.cpp
  linux/x11_window_system.cpp
)
target_link_libraries(tovrelin_platform_x11 PUBLIC tovrelin_app_core tovrelin_platform_text tovrelin_platform_x11_errors PRIVATE PkgConfig::TOVRELIN_X11)

add_library(tovrelin_platform_desktop STATIC linux/linux_desktop.cpp linux/own_process.cpp)
target_link_libraries(tovrelin_platform_desktop PUBLIC tovrelin_platform_x11)
