# The credential store: its interface with the secret buffer, and the Secret
# Service backend (libsecret) as a library of its own.
add_library(tovrelin_platform_credentials STATIC
  linux/secret_bytes.cpp
)
target_include_directories(tovrelin_platform_credentials PUBLIC ${PROJECT_SOURCE_DIR}/src)

pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_library(tovrelin_platform_secret_service STATIC
  linux/secret_service_store.cpp
)
target_link_libraries(tovrelin_platform_secret_service
  PUBLIC tovrelin_platform_credentials
  PRIVATE tovrelin_platform_glib PkgConfig::LIBSECRET)
