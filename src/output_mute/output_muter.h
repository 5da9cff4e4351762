#pragma once

#include "app/app_handle.h"
#include "app/halvenor_state.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "platform/sound_output.h"

#include <optional>
#include <string>

namespace tovrelin {

// The output that a dictation's mute found as default, and whether the mute
// itself switched it off (an output muted before stays the user's).
struct MutedOutput {
    std::string output_id;
    bool muted_by_us = false;

    bool operator==(MutedOutput const&) const = default;
};

// outputMuteFailed "Impossible de couper le son de sortie." with the detail.
AppError output_mute_error(std::string const& detail);

// The one remembered mute of the program. begin and end hold the slot's lock
// for their whole exchange with the sound server, so they never interleave.
// Any thread; blocks on the sound server, bounded.
class OutputMuter {
public:
    explicit OutputMuter(platform::SoundOutput& output);
    // Restores a mute still remembered, as restore_remembered() does.
    ~OutputMuter();
    OutputMuter(OutputMuter const&) = delete;
    OutputMuter& operator=(OutputMuter const&) = delete;

    // Mutes the default output unless it is muted already and remembers it;
    // a second begin while one is remembered changes nothing.
    Result<void> begin();
    // Takes the remembered mute out (the slot is empty afterwards, whatever
    // follows) and unmutes its output when we muted it and it is still muted;
    // the remembered output is used even when another became the default.
    Result<void> end();
    // end(), with a failure logged and emitted as `output-mute-failed`
    // instead of answered.
    void end_or_notify(AppHandle& app);
    // Drops the remembered mute by any other road than end() (the program
    // ending): restores it the same way, logging a failure.
    void restore_remembered();

    // What the slot holds; nothing when its lock is unusable.
    std::optional<MutedOutput> remembered();

private:
    Result<void> restore(MutedOutput const& record);

    platform::SoundOutput& m_output;
    PoisonableMutex<std::optional<MutedOutput>> m_slot;
};

// The checks of the begin command, then the begin: refused unless a local or
// cloud dictation runs, and during a meeting.
Result<void> begin_output_mute_during_dictation(HalvenorState& state, OutputMuter& muter);

}
