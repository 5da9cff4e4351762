/*
 * Each command goes to the child as one JSON line and its one-line answer is parsed. The setters
 * ignore that answer, while focus keeps polling reports until the fixture confirms the focus.
 */
#include "field_fixture_client.h"

namespace tovrelin::test {

nlohmann::json FieldFixture::request(nlohmann::json const& command)
{
    m_child->write(command.dump() + "\n");
    auto line = m_child->read_line();
    if (!line)
        return nlohmann::json { { "error", "no answer" } };
    // With exceptions off, a malformed answer line gives a discarded value instead of throwing.
    return nlohmann::json::parse(*line, nullptr, false);
}

void FieldFixture::set_text(std::string const& name, std::string const& text)
{
    request({ { "op", "set" }, { "field", name }, { "text", text } });
}

void FieldFixture::select(std::string const& name, int start, int end)
{
    request({ { "op", "select" }, { "field", name }, { "start", start }, { "end", end } });
}

bool FieldFixture::focus(std::string const& name, std::function<void(std::uint64_t)> const& activate)
{
    request({ { "op", "focus" }, { "field", name } });
    // While the window is inactive, each poll sends the focus request again, so a request that was
    // refused earlier is retried after activate has run.
    return wait_until([&] {
        auto state = report();
        if (!state.value("active", false)) {
            // A window manager may refuse the toolkit's own request after
            // another window took the focus; a pager's request it honours.
            if (activate && state.contains("window"))
                activate(state["window"].get<std::uint64_t>());
            request({ { "op", "focus" }, { "field", name } });
            return false;
        }
        // Success needs both an active window and the fixture naming this very field as focused.
        return state["focus"] == name;
    });
}

}
