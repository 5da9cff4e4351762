#pragma once

#include "child_process.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovrelin::test {

// The line protocol the field fixtures share: one JSON request a line on
// their input, one JSON answer a line on their output.
class FieldFixture {
public:
    bool started() const { return m_started; }
    pid_t pid() const { return m_child->pid(); }

    nlohmann::json request(nlohmann::json const& command);
    nlohmann::json report() { return request({ { "op", "report" } }); }
    // The field's own state: {"text","caret","selection"}.
    nlohmann::json field(std::string const& name) { return report()["fields"][name]; }

    void set_text(std::string const& name, std::string const& text);
    void select(std::string const& name, int start, int end);
    // Presents the window, focuses the field and waits until the fixture says
    // both. `activate` is asked to bring the window (an X window id) to the
    // front whenever the window manager has not made it active.
    bool focus(std::string const& name, std::function<void(std::uint64_t)> const& activate = {});

protected:
    FieldFixture() = default;
    ~FieldFixture() = default;

    std::unique_ptr<ChildProcess> m_child;
    bool m_started = false;
};

}
