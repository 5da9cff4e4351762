#pragma once

#include "child_process.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrelin::test {

// Drives the WebKitGTK page fixture and reads the page's own report of its
// fields, taken from the DOM.
class WebPage {
public:
    // With a program name, a copy of the fixture under that name runs, so
    // that its process shows that executable.
    explicit WebPage(std::optional<std::string> const& program_name = std::nullopt);
    ~WebPage();
    WebPage(WebPage const&) = delete;
    WebPage& operator=(WebPage const&) = delete;

    bool started() const { return m_started; }
    pid_t pid() const { return m_child->pid(); }

    nlohmann::json request(nlohmann::json const& command);
    nlohmann::json report() { return request({ { "op", "report" } }); }
    // The field's state from the DOM: {"text","caret","selection"} in UTF-16
    // units.
    nlohmann::json field(std::string const& name) { return report()["fields"][name]; }

    void set_text(std::string const& name, std::string const& text);
    void select(std::string const& name, int start, int end);
    // Presents the window, focuses the field and waits until the page says
    // both; `activate` is asked to bring the window (an X window id) to the
    // front when the window manager has not made it active.
    bool focus(std::string const& name, std::function<void(std::uint64_t)> const& activate = {});

private:
    std::string m_copy_folder;
    std::unique_ptr<ChildProcess> m_child;
    bool m_started = false;
};

}
