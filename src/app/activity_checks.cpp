/*
 * Answers whether meeting capture, cloud dictation or file transcription work is running, for the
 * guards that start a recording or remove the engine; each check holds its lock only while it
 * reads.
 */
#include "app/activity_checks.h"

namespace tovrelin {

Result<bool> meeting_capture_busy(HalvenorState& state)
{
    bool active;
    {
        auto meeting = state.meeting_capture.lock();
        if (!meeting)
            return errors::dictation_engine_unavailable();
        // The flag is copied inside this scope so the meeting lock is let go before the finalising
        // flag is read.
        active = (*meeting)->active;
    }
    return active || state.meeting_finalizing.load();
}

Result<void> refuse_if_cloud_dictation_running(HalvenorState& state)
{
    auto cloud = state.cloud_dictation.lock();
    if (!cloud)
        return errors::dictation_engine_unavailable();
    if ((*cloud)->running)
        return app_error("cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.");
    return {};
}

Result<void> refuse_if_meeting_busy(HalvenorState& state, std::string_view message)
{
    auto busy = meeting_capture_busy(state);
    if (!busy)
        return std::move(busy).error();
    if (*busy)
        return app_error("meetingRecordingInProgress", message);
    return {};
}

bool file_transcription_running(HalvenorState& state)
{
    return state.file_transcriptions.with_locked([](auto& registry) { return !registry.jobs.empty(); }).value_or(false);
}

}
