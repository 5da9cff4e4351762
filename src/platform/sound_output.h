#pragma once

#include "app/result.h"

#include <string>

namespace tovrelin::platform {

// The system's sound output as the mute of a dictation sees it: the default
// output device and its mute switch. An output is named by an id that stays
// valid while the device exists, also after another device became the
// default. Any thread; each call blocks on the sound server, bounded by a few
// seconds.
// A failure: the system's text, naming the call.
struct SoundOutputFailure {
    std::string text;
};

template<typename T>
using SoundOutputResult = Result<T, SoundOutputFailure>;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // The output that plays the system's sound now.
    virtual SoundOutputResult<std::string> default_output_id() = 0;
    virtual SoundOutputResult<bool> output_is_muted(std::string const& id) = 0;
    virtual SoundOutputResult<void> set_output_mute(std::string const& id, bool muted) = 0;
};

}
