/*
 * Turns each of the four live-text commands into a call on one shared LiveTextSession. answer_of
 * maps the session's result to a command answer: JSON null on success, or the session's error
 * passed through unchanged.
 */
#include "live_text/live_text_feature.h"

namespace tovrelin::live_text {

namespace {

CommandResult answer_of(Result<void> result)
{
    if (!result)
        return std::move(result).error();
    return Json(nullptr);
}

}

// m_desktop must be set before m_session, because the session is built from *m_desktop. The
// header's member order gives this order.
LiveTextFeature::LiveTextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry)
    : m_desktop(std::move(desktop))
    , m_session(std::make_shared<LiveTextSession>(*m_desktop))
{
    // The bodies keep the desktop alive with the session that refers to it.
    registry.set("begin_live_insertion", [desktop = m_desktop, session = m_session](CommandContext&) -> CommandResult {
        return answer_of(session->begin());
    });
    registry.set("update_live_text", [desktop = m_desktop, session = m_session](CommandContext& call) -> CommandResult {
        return answer_of(session->update(call.args.text("text")));
    });
    registry.set("finalize_live_text", [desktop = m_desktop, session = m_session](CommandContext& call) -> CommandResult {
        return answer_of(session->finalize(call.args.text("text")));
    });
    registry.set("rollback_live_text", [desktop = m_desktop, session = m_session](CommandContext&) -> CommandResult {
        return answer_of(session->rollback());
    });
}

}
