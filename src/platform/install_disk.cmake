# The engine installation's file operations: plain POSIX calls and renameat2.
add_library(tovrelin_platform_install_disk STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/posix_install_disk.cpp)
target_include_directories(tovrelin_platform_install_disk PUBLIC ${PROJECT_SOURCE_DIR}/src)
