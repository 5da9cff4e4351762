#pragma once

#include "app/result.h"

#include <string>

namespace tovrelin::platform {

// The user's registration of this program to start at login. Every call
// blocks for a few file operations; any thread, one call at a time. Failures
// carry the system's text naming the failed step.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // Registers the program; registering it again rewrites the registration.
    virtual Result<void, std::string> enable() = 0;
    // Removes the registration; none is no failure.
    virtual Result<void, std::string> disable() = 0;
    virtual Result<bool, std::string> enabled() = 0;
};

}
