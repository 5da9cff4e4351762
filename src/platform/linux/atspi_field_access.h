#pragma once

#include "platform/field_access.h"

#include <memory>

namespace tovrelin::platform::linux_atspi {

// libatspi on one dedicated thread with its own main context; every call to
// an application is bounded by a time-out, and callers wait a bounded time.
std::unique_ptr<FieldAccess> make_field_access();

}
