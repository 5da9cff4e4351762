/*
 * Test doubles for the trigger watchers. The fake hotkey and input-watch backends store every sink
 * they are handed, then return fake threads whose start answers come from a script. Starter holds
 * the shared script and journal. Each start_next call takes the next scripted answer, or Started
 * when the script is empty. It then either logs "start failed" and returns the error text, or
 * numbers a new FakeThread and logs "start N". Each FakeThread writes its waits and its "stop N"
 * into the same journal, and logs "dropped unstopped N" if it is destroyed without stop. Each
 * thread holds a reference to the journal, so the Starter must outlive every thread it made.
 */
#pragma once

#include "app/app_handle.h"
#include "support/recording_app.h"
#include "platform/global_hotkeys.h"
#include "platform/input_watch.h"

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tovrelin::test {

// The trigger threads' journal: "start N", "stop N" in call order, and the
// waits the starter asked for.
struct TriggerJournal {
    std::vector<std::string> calls;
    std::vector<std::chrono::milliseconds> start_waits;
    std::vector<std::chrono::milliseconds> stop_waits;
};

class FakeThread final : public platform::TriggerThread {
public:
    // The answer is fixed here, and every wait_for_start call returns it unchanged whatever the
    // timeout.
    FakeThread(TriggerJournal& journal, int id, platform::TriggerStartAnswer answer)
        : m_journal(journal)
        , m_id(id)
        , m_answer(std::move(answer))
    {
    }
    ~FakeThread() override
    {
        // Only a thread destroyed before stop logs this entry; tests scan calls for the "dropped"
        // prefix to prove none was discarded while running.
        if (!m_stopped)
            m_journal.calls.push_back("dropped unstopped " + std::to_string(m_id));
    }
    platform::TriggerStartAnswer wait_for_start(std::chrono::milliseconds timeout) override
    {
        m_journal.start_waits.push_back(timeout);
        return m_answer;
    }
    bool stop(std::chrono::milliseconds timeout) override
    {
        m_journal.stop_waits.push_back(timeout);
        m_journal.calls.push_back("stop " + std::to_string(m_id));
        // stop always reports success and records its timeout, even when called again.
        m_stopped = true;
        return true;
    }

private:
    TriggerJournal& m_journal;
    int m_id;
    platform::TriggerStartAnswer m_answer;
    bool m_stopped = false;
};

// Scripted start answers (Started when the script is empty); a text is a
// thread that cannot be started.
using ScriptedStart = Result<platform::TriggerStartAnswer, std::string>;

inline platform::TriggerStartAnswer started() { return { platform::TriggerStartAnswer::Kind::Started, 0, {} }; }
inline platform::TriggerStartAnswer refused(std::size_t binding, std::string detail = "BadAccess") { return { platform::TriggerStartAnswer::Kind::Refused, binding, std::move(detail) }; }
inline platform::TriggerStartAnswer no_answer() { return { platform::TriggerStartAnswer::Kind::NoAnswer, 0, {} }; }

class Starter {
public:
    TriggerJournal journal;
    std::deque<ScriptedStart> script;

    Result<std::unique_ptr<platform::TriggerThread>, std::string> start_next()
    {
        // An empty script means every start succeeds: three starts with no script log "start 1",
        // "start 2", "start 3".
        ScriptedStart next = started();
        if (!script.empty()) {
            next = script.front();
            script.pop_front();
        }
        if (!next) {
            journal.calls.push_back("start failed");
            return next.error();
        }
        // The counter grows only on successful starts, so a failed start uses up no number.
        int id = ++m_count;
        journal.calls.push_back("start " + std::to_string(id));
        return std::unique_ptr<platform::TriggerThread>(std::make_unique<FakeThread>(journal, id, next.value()));
    }

private:
    int m_count = 0;
};

// Each fake inherits its own Starter, so it has its own script, journal and numbering.
class FakeHotkeys final : public platform::GlobalHotkeys, public Starter {
public:
    std::vector<platform::HotkeySet> sets;
    std::vector<std::shared_ptr<platform::HotkeyEvents>> sinks;

    Result<std::unique_ptr<platform::TriggerThread>, std::string> start(platform::HotkeySet set, std::shared_ptr<platform::HotkeyEvents> events) override
    {
        sets.push_back(std::move(set));
        sinks.push_back(std::move(events));
        return start_next();
    }
};

// Mouse and Escape watches share one Starter here, so their starts are numbered in a single
// sequence.
class FakeInputWatch final : public platform::InputWatch, public Starter {
public:
    std::vector<std::shared_ptr<platform::MouseButtonEvents>> mouse_sinks;
    std::vector<std::shared_ptr<platform::EscapeEvents>> escape_sinks;

    Result<std::unique_ptr<platform::TriggerThread>, std::string> start_mouse_watch(std::shared_ptr<platform::MouseButtonEvents> events) override
    {
        mouse_sinks.push_back(std::move(events));
        return start_next();
    }
    Result<std::unique_ptr<platform::TriggerThread>, std::string> start_escape_watch(std::shared_ptr<platform::EscapeEvents> events) override
    {
        escape_sinks.push_back(std::move(events));
        return start_next();
    }
};

}
