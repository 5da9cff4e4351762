#include "whisper/whisper_feature.h"

#include "platform/allocator.h"
#include "whisper/dictation_start.h"

namespace tovrelin::whisper {

namespace {

constexpr std::string_view ReadyTooltip = "Tovrelin — prêt à dicter";

}

WhisperFeature::WhisperFeature(CommandRegistry& registry, std::unique_ptr<DictationSources> sources, Uses uses)
    : m_dictation(std::make_shared<LocalDictation>(std::move(sources)))
    , m_uses(uses)
{
    registry.set("start_dictation", [this](CommandContext& context) -> CommandResult {
        DictationStartSteps steps { m_uses.microphone_test, m_uses.target_capture, *m_dictation, m_uses.tray_tooltip };
        auto application = start_dictation(context.state, steps, context.app, context.args.text("language"));
        if (!application)
            return std::move(application).error();
        return *application ? (*application)->to_json() : Json(nullptr);
    });

    registry.set("stop_dictation", [this](CommandContext& context) -> CommandResult {
        Result<std::string> text = errors::dictation_engine_unavailable();
        {
            auto engine = context.state.dictation_engine.lock();
            if (!engine)
                return errors::dictation_engine_unavailable();
            text = m_dictation->stop(**engine, context.app);
            m_uses.output_mute.end_output_mute_or_notify(context.app);
        }
        // The recording and the engine's run are over: what they used goes
        // back to the system instead of staying with the allocator.
        platform::release_free_memory();
        if (!text)
            return std::move(text).error();
        m_uses.tray_tooltip.set_tray_tooltip(std::string(ReadyTooltip));
        return Json(*text);
    });

    // A cancel must reach a final run that an earlier stop holds the serial
    // command thread for; it is seen on arrival.
    registry.set_arrival_hook("cancel_dictation", [dictation = m_dictation] { dictation->cancel_arrived(); });
    registry.set("cancel_dictation", [this](CommandContext& context) -> CommandResult {
        m_dictation->cancel_arrived_done();
        // A start refused or cancelled before its capture: what the press
        // kept never reaches an engine.
        m_uses.microphone_test.discard_press_audio();
        auto engine = context.state.dictation_engine.lock();
        if (!engine)
            return errors::dictation_engine_unavailable();
        m_dictation->cancel(**engine);
        {
            auto cloud = context.state.cloud_dictation.lock();
            if (!cloud)
                return errors::dictation_engine_unavailable();
            m_uses.cloud_dictation_stop.cancel_cloud_dictation(**cloud);
        }
        m_uses.output_mute.end_output_mute_or_notify(context.app);
        {
            auto target = context.state.insertion_target.lock();
            if (!target)
                return errors::insertion_target_unavailable();
            **target = std::nullopt;
        }
        m_uses.tray_tooltip.set_tray_tooltip(std::string(ReadyTooltip));
        return Json(nullptr);
    });
}

}
