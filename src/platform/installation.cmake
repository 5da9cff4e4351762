# The installation in a folder of its own and its replacement by a new
# version: libarchive unpacks, plain POSIX calls swap.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET GLOBAL libarchive)
add_library(tovrelin_platform_installation STATIC ${CMAKE_CURRENT_LIST_DIR}/linux/posix_installation.cpp)
target_include_directories(tovrelin_platform_installation PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_installation PRIVATE PkgConfig::LIBARCHIVE)
