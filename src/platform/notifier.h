#pragma once

#include <string>

namespace tovrelin::platform {

// The desktop's notification server. Both texts are plain: the backend
// escapes the body itself when the server reads it as markup, so the user
// sees the characters given. Any thread, one call at a time; blocks on the
// session bus.
class Notifier {
public:
    virtual ~Notifier() = default;

    // True when the server took the notification; false when there is no
    // server or it refused (the reason is logged).
    virtual bool show(std::string const& title, std::string const& body) = 0;
};

}
