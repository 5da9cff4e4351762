#pragma once

#include "app/app_paths.h"
#include "microphone/microphone.h"
#include "whisper/local_dictation.h"

#include <memory>

namespace tovrelin::whisper {

// Local dictation's sources in the program: the installed engine, checked by
// its signed record at every start, and the microphone's metered capture.
// `microphone` outlives the dictation feature.
std::unique_ptr<DictationSources> installed_dictation_sources(AppPaths const& paths, Microphone& microphone);

}
