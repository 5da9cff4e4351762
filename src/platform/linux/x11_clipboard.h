#pragma once

#include "platform/clipboard.h"

#include <chrono>
#include <memory>

namespace tovrelin::platform::linux_x11 {

// How long a snapshot of another program's clipboard may take: in all, and
// without progress in one conversion. Past either it is left incomplete, and
// a dictation does not restore it.
struct SnapshotBounds {
    std::chrono::milliseconds total { 4000 };
    std::chrono::milliseconds stall { 1000 };
};

// The CLIPBOARD selection served by one owner thread with its own X
// connection and hidden window. At destruction the content is handed to a
// clipboard manager when one runs (bounded), then the thread stops.
std::unique_ptr<Clipboard> make_clipboard(SnapshotBounds bounds = {});

}
