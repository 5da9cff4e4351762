#pragma once

// The system's text for an errno value. std::strerror may hand back a buffer
// that another thread's call overwrites; strerror_r writes into ours.

#include <cstring>
#include <string>

namespace tovrelin::platform::posix {

namespace detail {

// The GNU strerror_r returns the text (ours or a static one); the POSIX one
// fills the buffer and returns a status. Either is taken.
inline char const* strerror_result(char const* text, char const*) { return text; }
inline char const* strerror_result(int status, char const* buffer) { return status == 0 ? buffer : "Unknown error"; }

}

inline std::string system_error_text(int error)
{
    char buffer[256] = {};
    return detail::strerror_result(::strerror_r(error, buffer, sizeof buffer), buffer);
}

}
