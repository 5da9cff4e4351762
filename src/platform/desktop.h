#pragma once

#include "platform/application_catalog.h"
#include "platform/clipboard.h"
#include "platform/field_access.h"
#include "platform/typed_input.h"
#include "platform/window_system.h"

#include <memory>

namespace tovrelin::platform {

// The desktop facilities the insertion and field features share. Built once
// at start-up without touching the desktop; each facility connects on its
// first use. Destroying it hands the clipboard over and stops their threads.
struct Desktop {
    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<FieldAccess> fields;
    std::unique_ptr<TypedInput> keyboard;
    std::unique_ptr<Clipboard> clipboard;
    // Names the programs behind the windows; may be absent.
    std::unique_ptr<ApplicationCatalog> applications;
};

}
