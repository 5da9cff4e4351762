#pragma once

#include "platform/notifier.h"

#include <memory>

namespace tovrelin::platform {

// Notifications through libnotify (org.freedesktop.Notifications on the
// session bus), sent with the application's name and its desktop entry's id.
std::unique_ptr<Notifier> make_libnotify_notifier(std::string application_name, std::string desktop_entry);

}
