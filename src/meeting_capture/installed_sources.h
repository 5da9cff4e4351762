#pragma once

#include "app/app_paths.h"
#include "meeting_capture/capture_sources.h"
#include "meeting_capture/meeting_transcriber.h"
#include "microphone/microphone.h"
#include "platform/loopback_capture.h"

#include <memory>

namespace tovrelin::meeting_capture {

// The program's meeting sources: the default output's loopback on its
// "tovrelin-system-audio" thread, and the microphone taken at 16 kHz mono.
// `microphone` outlives the meeting feature.
std::unique_ptr<MeetingSourceStarter> installed_meeting_sources(Microphone& microphone, std::shared_ptr<platform::LoopbackBackend> loopback);

// The installed engine, verified at every call, and the speaker transcription
// of the meeting's tracks.
std::unique_ptr<MeetingTranscriber> installed_meeting_transcriber(AppPaths const& paths);

}
