/*
 * Registers the two output-mute commands over the feature's muter. Begin goes through the
 * dictation checks; end restores directly, logging a failure before answering it.
 */
#include "output_mute/output_mute_feature.h"

#include "app/log.h"

namespace tovrelin {

OutputMuteFeature::OutputMuteFeature(CommandRegistry& registry, std::unique_ptr<platform::SoundOutput> output)
    : m_output(std::move(output))
    , m_muter(*m_output)
{
    registry.set("begin_output_mute", [this](CommandContext& context) -> CommandResult {
        Result<void> begun = begin_output_mute_during_dictation(context.state, m_muter);
        if (!begun)
            return std::move(begun).error();
        return Json(nullptr);
    });
    registry.set("end_output_mute", [this](CommandContext&) -> CommandResult {
        Result<void> ended = m_muter.end();
        if (!ended) {
            log_line("output-mute", "the sound output could not be restored: " + ended.error().text());
            return std::move(ended).error();
        }
        return Json(nullptr);
    });
}

}
