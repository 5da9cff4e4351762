/*
 * Registers open_calendar_draft. It writes the draft from the fileName and content arguments, then
 * hands it to the default application. The command answers "opened" or "noHandler". The handler
 * captures `this`, so the feature must outlive the registered command.
 */
#include "calendar_draft/calendar_draft_feature.h"

#include "calendar_draft/calendar_draft.h"

namespace tovrelin::calendar_draft {

CalendarDraftFeature::CalendarDraftFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::unique_ptr<platform::Opener> opener)
    : m_temp_dir(environment.paths.temp_dir)
    , m_opener(std::move(opener))
{
    // On the blocking pool: the file system, then the handler's launch.
    registry.set("open_calendar_draft", [this](CommandContext& context) -> CommandResult {
        auto path = write_calendar_draft(m_temp_dir, context.args.text("fileName"), context.args.text("content"));
        if (!path)
            return std::move(path).error();
        auto opened = m_opener->open_with_default_application(*path);
        // An opener failure keeps its text as the detail, prefixed with "GIO : ".
        if (!opened)
            return app_error_with_detail("calendarDraftOpenFailed", "Impossible d’ouvrir le brouillon d’agenda.", "GIO : " + opened.error());
        return Json(*opened == platform::OpenOutcome::Opened ? "opened" : "noHandler");
    });
}

}
