# Whole-or-nothing file writes, no-replace renames and copies that never follow
# a planted link: plain POSIX calls.
add_library(tovrelin_platform_safe_files STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/posix_safe_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_file_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_files_beneath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_recording_files.cpp)
target_link_libraries(tovrelin_platform_safe_files PUBLIC tovrelin_app_core)
