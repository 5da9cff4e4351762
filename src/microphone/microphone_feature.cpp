/*
 * Registers the microphone commands and holds the Microphone they share. Each command forwards to
 * it. The test start first checks, under the engine gate, that no dictation, cloud dictation or
 * meeting is using the microphone.
 */
#include "microphone/microphone_feature.h"

#include "app/activity_checks.h"

namespace tovrelin {

Result<void> start_microphone_test_guarded(HalvenorState& state, Microphone& microphone, AppHandle& app)
{
    // The gate stays locked until the test has started, so no dictation can begin between these
    // checks and the start.
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();
    auto engine = state.dictation_engine.lock();
    if (!engine)
        return errors::dictation_engine_unavailable();
    if ((*engine)->running)
        return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");
    if (auto idle = refuse_if_cloud_dictation_running(state); !idle)
        return idle;
    if (auto idle = refuse_if_meeting_busy(state, "Une réunion est en cours d’enregistrement ou de finalisation."); !idle)
        return idle;
    return microphone.start_microphone_test(app);
}

namespace {

CommandResult null_or_error(Result<void> result)
{
    if (!result)
        return std::move(result).error();
    // Commands that return nothing answer with JSON null.
    return CommandOutput(Json(nullptr));
}

}

MicrophoneFeature::MicrophoneFeature(FeatureEnvironment&, CommandRegistry& registry, std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings)
    : m_microphone(std::move(backend), timings)
{
    // The device list is returned unchanged as the command output.
    registry.set("list_input_devices", [this](CommandContext&) -> CommandResult {
        auto devices = m_microphone.list_input_devices();
        if (!devices)
            return std::move(devices).error();
        return CommandOutput(std::move(*devices));
    });
    registry.set("set_microphone_order", [this](CommandContext& c) -> CommandResult {
        return null_or_error(m_microphone.set_microphone_order(c.args.texts("ids")));
    });
    registry.set("start_microphone_test", [this](CommandContext& c) -> CommandResult {
        return null_or_error(start_microphone_test_guarded(c.state, m_microphone, c.app));
    });
    registry.set("stop_microphone_test", [this](CommandContext&) -> CommandResult {
        return null_or_error(m_microphone.stop_microphone_test());
    });
}

}
