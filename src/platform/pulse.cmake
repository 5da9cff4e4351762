# Microphone capture, loopback of the default output and the output mute through the PulseAudio client library.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
add_library(tovrelin_platform_pulse STATIC
  linux/pulse_backend.cpp
  linux/pulse_capture.cpp
  linux/pulse_context.cpp
  linux/pulse_devices.cpp
  linux/pulse_loopback.cpp
  linux/pulse_mute.cpp
)
target_include_directories(tovrelin_platform_pulse PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tovrelin_platform_pulse PUBLIC tovrelin_app_core PRIVATE PkgConfig::LIBPULSE)
