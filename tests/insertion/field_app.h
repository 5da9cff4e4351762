#pragma once

#include "app/json.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrelin::test {

// The fixture application and its own report of its fields: the oracle of
// the desktop tests, independent of our accessibility code.
class FieldApp {
public:
    FieldApp()
        : m_process({ TOVRELIN_FIELD_APP })
    {
        auto line = m_process.read_line(std::chrono::seconds(20));
        ready = line && *line == "ready";
    }
    ~FieldApp() { m_process.write("{\"op\":\"quit\"}\n"); }

    Json ask(Json request)
    {
        m_process.write(request.dump() + "\n");
        auto line = m_process.read_line();
        if (!line)
            return Json(nullptr);
        return Json::parse(*line, nullptr, false);
    }

    Json report() { return ask(Json { { "op", "report" } }); }
    std::string text(std::string const& field)
    {
        auto answer = report();
        if (!answer.is_object() || !answer.contains("fields"))
            return "<no report>";
        return answer["fields"][field]["text"].get<std::string>();
    }
    int count(char const* what, std::string const& field)
    {
        auto answer = report();
        if (!answer.contains(what) || !answer[what].contains(field))
            return 0;
        return answer[what][field].get<int>();
    }
    void set(std::string const& field, std::string const& text) { ask(Json { { "op", "set" }, { "field", field }, { "text", text } }); }
    void select(std::string const& field, int start, int end) { ask(Json { { "op", "select" }, { "field", field }, { "start", start }, { "end", end } }); }

    // Presents the window and focuses the field, then waits until the
    // window system and the fixture both say so.
    bool focus(std::string const& field, std::function<bool()> const& seen_by_us)
    {
        ask(Json { { "op", "focus" }, { "field", field } });
        return wait_until([&] {
            auto answer = report();
            return answer.is_object() && answer["focus"] == field && seen_by_us();
        });
    }

    pid_t pid() const { return m_process.pid(); }
    bool ready = false;

private:
    ChildProcess m_process;
};

}
