# HTTPS requests through libcurl.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(tovrelin_platform_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux/curl_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/curl_http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/curl_page_fetch.cpp
)
target_include_directories(tovrelin_platform_http PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_http PRIVATE PkgConfig::CURL)
