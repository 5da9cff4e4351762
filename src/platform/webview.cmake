pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gio-2.0)
add_library(tovrelin_platform_webview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_edge_resize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_host_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_scheme_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gtk_window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/webkit_tls_allowance.cpp
)
target_include_directories(tovrelin_platform_webview PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_webview PUBLIC PkgConfig::WEBKIT Threads::Threads PRIVATE tovrelin_app_core)

# Plain POSIX file and process calls; no toolkit.
add_library(tovrelin_platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_process_restart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_stack_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/xdg_autostart.cpp
)
target_include_directories(tovrelin_platform_files PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_files PUBLIC tovrelin_app_core tovrelin_platform_safe_files Threads::Threads)
