#pragma once

#include "app/app_paths.h"
#include "microphone/microphone.h"
#include "whisper/local_dictation.h"

namespace tovrelin::whisper {

// Local dictation's neighbours in the program: the installed engine, checked
// by its signed record at every start, and the microphone's metered capture.
// `microphone` outlives the dictation feature.
DictationNeighbours installed_dictation_neighbours(AppPaths const& paths, Microphone& microphone);

}
