#include "whisper/whisper_feature.h"

#include "app/busy_guards.h"

namespace tovrelin::whisper {

namespace {

constexpr std::string_view ReadyTooltip = "Tovrelin — prêt à dicter";

}

WhisperFeature::WhisperFeature(CommandRegistry& registry, NeighbourServices& services, DictationNeighbours neighbours)
    : m_dictation(std::make_shared<LocalDictation>(std::move(neighbours)))
{
    auto dictation = m_dictation;
    services.start_dictation_body = [dictation](DictationEngine& engine, AppHandle& app, std::string const& language) {
        return dictation->start(engine, app, language);
    };
    services.cancel_dictation_body = [dictation](DictationEngine& engine) { dictation->cancel(engine); };

    // The seams stay where start-up keeps them for as long as the program
    // runs; the command bodies read them at each call.
    NeighbourServices* seams = &services;

    registry.set("start_dictation", [seams](CommandContext& context) -> CommandResult {
        auto application = start_dictation(context.state, *seams, context.app, context.args.text("language"));
        if (!application)
            return std::move(application).error();
        return *application ? (*application)->to_json() : Json(nullptr);
    });

    registry.set("stop_dictation", [seams, dictation](CommandContext& context) -> CommandResult {
        Result<std::string> text = errors::dictation_engine_unavailable();
        {
            auto engine = context.state.dictation_engine.lock();
            if (!engine)
                return errors::dictation_engine_unavailable();
            text = dictation->stop(**engine, context.app);
            seams->end_output_mute_or_notify(context.app);
        }
        if (!text)
            return std::move(text).error();
        seams->set_tray_tooltip(std::string(ReadyTooltip));
        return Json(*text);
    });

    // A cancel must reach a final run that an earlier stop holds the serial
    // command thread for; it is seen on arrival.
    registry.set_arrival_hook("cancel_dictation", [dictation] { dictation->cancel_arrived(); });
    registry.set("cancel_dictation", [seams, dictation](CommandContext& context) -> CommandResult {
        dictation->cancel_arrived_done();
        auto engine = context.state.dictation_engine.lock();
        if (!engine)
            return errors::dictation_engine_unavailable();
        seams->cancel_dictation_body(**engine);
        {
            auto cloud = context.state.cloud_dictation.lock();
            if (!cloud)
                return errors::dictation_engine_unavailable();
            seams->stop_cloud_dictation_body(**cloud);
        }
        seams->end_output_mute_or_notify(context.app);
        {
            auto target = context.state.insertion_target.lock();
            if (!target)
                return errors::insertion_target_unavailable();
            **target = std::nullopt;
        }
        seams->set_tray_tooltip(std::string(ReadyTooltip));
        return Json(nullptr);
    });
}

}
