/*
 * Keeps the program's single remembered speaker mute in a lock-guarded slot. begin records the
 * default output and mutes it unless it is already muted. end, end_or_notify, restore_remembered
 * and the destructor empty the slot and pass the record to restore. restore unmutes only an output
 * this code muted that is still muted. A poisoned lock makes begin and end fail with
 * outputMuteFailed, and makes restore_remembered do nothing.
 */
#include "output_mute/output_muter.h"

#include "app/activity_checks.h"
#include "app/log.h"

namespace tovrelin {

namespace {

constexpr char const* slot_unavailable = "état interne indisponible";

}

AppError output_mute_error(std::string const& detail)
{
    return app_error_with_detail("outputMuteFailed", "Impossible de couper le son de sortie.", detail);
}

OutputMuter::OutputMuter(platform::SoundOutput& output)
    : m_output(output)
{
}

OutputMuter::~OutputMuter()
{
    // An exception leaving a destructor ends the process: a restore that
    // throws (out of memory, a sound server fault) is given up instead.
    try {
        restore_remembered();
    } catch (...) {
    }
}

Result<void> OutputMuter::begin()
{
    auto slot = m_slot.lock();
    if (!slot)
        return output_mute_error(slot_unavailable);
    // A held record means a mute is in progress. Returning success keeps that first record, so a
    // second begin cannot overwrite its muted_by_us.
    if (**slot)
        return {};
    auto id = m_output.default_output_id();
    if (!id)
        return output_mute_error(id.error().text);
    auto muted = m_output.output_is_muted(*id);
    if (!muted)
        return output_mute_error(muted.error().text);
    // Muted before the dictation: remembered with muted_by_us false, so restore leaves the output
    // muted.
    if (*muted) {
        **slot = MutedOutput { std::move(*id), false };
        return {};
    }
    if (auto set = m_output.set_output_mute(*id, true); !set)
        return output_mute_error(set.error().text);
    **slot = MutedOutput { std::move(*id), true };
    return {};
}

Result<void> OutputMuter::restore(MutedOutput const& record)
{
    if (!record.muted_by_us)
        return {};
    // Read again here, because the user may have changed the mute since begin.
    auto muted = m_output.output_is_muted(record.output_id);
    if (!muted)
        return output_mute_error(muted.error().text);
    // The user turned the sound back on meanwhile: theirs to keep.
    if (!*muted)
        return {};
    if (auto set = m_output.set_output_mute(record.output_id, false); !set)
        return output_mute_error(set.error().text);
    return {};
}

Result<void> OutputMuter::end()
{
    auto slot = m_slot.lock();
    if (!slot)
        return output_mute_error(slot_unavailable);
    // The slot is emptied before the sound server is asked. A failing restore still forgets the
    // record, and a later end returns success.
    std::optional<MutedOutput> record = std::exchange(**slot, std::nullopt);
    if (!record)
        return {};
    return restore(*record);
}

void OutputMuter::end_or_notify(AppHandle& app)
{
    Result<void> ended = end();
    if (ended)
        return;
    log_line("output-mute", "the sound output could not be restored: " + ended.error().text());
    app.emit("output-mute-failed", ended.error().to_json());
}

void OutputMuter::restore_remembered()
{
    auto slot = m_slot.lock();
    if (!slot)
        return;
    std::optional<MutedOutput> record = std::exchange(**slot, std::nullopt);
    if (!record)
        return;
    if (Result<void> restored = restore(*record); !restored)
        log_line("output-mute", "the sound output could not be restored: " + restored.error().text());
}

std::optional<MutedOutput> OutputMuter::remembered()
{
    auto slot = m_slot.lock();
    if (!slot)
        return std::nullopt;
    return **slot;
}

Result<void> begin_output_mute_during_dictation(HalvenorState& state, OutputMuter& muter)
{
    // Each state is read under its own lock in turn. A poisoned lock yields nothing, which becomes
    // the unavailable error.
    std::optional<bool> local = state.dictation_engine.with_locked([](DictationEngine& engine) { return engine.running; });
    if (!local)
        return errors::dictation_engine_unavailable();
    std::optional<bool> cloud = state.cloud_dictation.with_locked([](CloudDictationSlot& slot) { return slot.running; });
    if (!cloud)
        return errors::dictation_engine_unavailable();
    AppError const refusal = app_error("outputMuteRequiresDictation", "Le son de sortie ne se coupe que pendant une dictée.");
    if (!*local && !*cloud)
        return refusal;
    // Checked only once a dictation is known to run, so a meeting turns a running dictation into
    // the same refusal.
    Result<bool> meeting = meeting_capture_busy(state);
    if (!meeting)
        return std::move(meeting).error();
    if (*meeting)
        return refusal;
    return muter.begin();
}

}
