// Against the PulseAudio server of the headless desktop (scripts/desktop-env),
// with two null sinks of the test's own as the outputs a dictation mutes.
#include "output_mute/output_muter.h"
#include "platform/linux/pulse_sound_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovrelin;

namespace {

// Runs a shell command through popen and collects its standard output in 256-byte chunks, so long
// lines still arrive whole. Trailing newlines and spaces are stripped, so pactl answers compare as
// exact strings. Returns empty if popen fails; standard error is not captured.
std::string run_output(std::string const& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe))
        out += chunk;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Records each emitted event under a mutex; events() returns a copy, so a caller never reads the
// vector while another thread appends to it.
class EventLog final : public AppHandle {
public:
    void emit(std::string_view event, Json const& payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), payload);
    }
    std::vector<std::pair<std::string, Json>> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

class TwoSinks : public testing::Test {
protected:
    void SetUp() override
    {
        char const* server = std::getenv("PULSE_SERVER");
        // Without PULSE_SERVER there is no sound server to test against, so the test is skipped
        // rather than failed.
        if (!server || !*server)
            GTEST_SKIP() << "needs the headless desktop (scripts/desktop-env)";
        // The default sink in place before the test, restored in TearDown.
        m_previous_default = run_output("pactl get-default-sink");
        // The process id keeps sink names apart between concurrent runs.
        std::string const suffix = std::to_string(getpid());
        m_first = "tovrelin_mute_a_" + suffix;
        m_second = "tovrelin_mute_b_" + suffix;
        // load-module prints the module index; it is kept for unloading the sink later.
        m_modules.push_back(run_output("pactl load-module module-null-sink sink_name=" + m_first));
        m_modules.push_back(run_output("pactl load-module module-null-sink sink_name=" + m_second));
        ASSERT_EQ(run_output("pactl list short sinks | grep -c 'tovrelin_mute_[ab]_" + suffix + "'"), "2");
        // The first sink becomes the default before the output and muter are made, so begin mutes
        // it.
        make_default(m_first);
        m_output = platform::make_pulse_sound_output();
        m_muter = std::make_unique<OutputMuter>(*m_output);
    }

    void TearDown() override
    {
        // The muter goes first: destroying it can restore a remembered mute (see the last test),
        // which needs the sink still loaded.
        m_muter.reset();
        for (std::string const& module : m_modules)
            if (!module.empty())
                run_output("pactl unload-module " + module + " 2>/dev/null");
        if (!m_previous_default.empty())
            run_output("pactl set-default-sink " + m_previous_default);
    }

    static void make_default(std::string const& sink) { run_output("pactl set-default-sink " + sink); }
    static void set_muted(std::string const& sink, bool muted) { run_output("pactl set-sink-mute " + sink + (muted ? " 1" : " 0")); }
    // Compares pactl's whole answer, so anything other than exactly "Mute: yes" counts as unmuted.
    static bool muted(std::string const& sink) { return run_output("pactl get-sink-mute " + sink) == "Mute: yes"; }
    void unload_first()
    {
        run_output("pactl unload-module " + m_modules[0]);
        // Cleared so TearDown skips a module that is already gone.
        m_modules[0].clear();
    }

    std::string m_previous_default;
    std::string m_first;
    std::string m_second;
    std::vector<std::string> m_modules;
    std::unique_ptr<platform::SoundOutput> m_output;
    std::unique_ptr<OutputMuter> m_muter;
};

TEST_F(TwoSinks, MutesTheDefaultSinkAndRestoresItOnce)
{
    ASSERT_TRUE(m_muter->begin());
    EXPECT_TRUE(muted(m_first));
    EXPECT_FALSE(muted(m_second));
    // The flag is true only when the muter did the muting itself; the next test shows false for a
    // sink that was already muted.
    EXPECT_EQ(m_muter->remembered(), (MutedOutput { m_first, true }));
    // A second begin neither mutes again nor forgets who muted.
    ASSERT_TRUE(m_muter->begin());
    EXPECT_EQ(m_muter->remembered(), (MutedOutput { m_first, true }));
    ASSERT_TRUE(m_muter->end());
    EXPECT_FALSE(muted(m_first));
    EXPECT_EQ(m_muter->remembered(), std::nullopt);
    // Nothing remembered: a later end succeeds and touches nothing.
    set_muted(m_first, true);
    ASSERT_TRUE(m_muter->end());
    EXPECT_TRUE(muted(m_first));
}

TEST_F(TwoSinks, LeavesTheUsersOwnMuteAndUnmute)
{
    // A sink the user had muted is remembered with false, so end leaves it muted.
    set_muted(m_first, true);
    ASSERT_TRUE(m_muter->begin());
    EXPECT_EQ(m_muter->remembered(), (MutedOutput { m_first, false }));
    ASSERT_TRUE(m_muter->end());
    EXPECT_TRUE(muted(m_first)) << "a sink muted before the dictation stays muted";

    set_muted(m_first, false);
    ASSERT_TRUE(m_muter->begin());
    ASSERT_TRUE(muted(m_first));
    // The user turns the sound on again while dictating: end leaves it on.
    set_muted(m_first, false);
    ASSERT_TRUE(m_muter->end());
    EXPECT_FALSE(muted(m_first));
}

TEST_F(TwoSinks, UnmutesTheRememberedSinkAfterTheDefaultChanged)
{
    ASSERT_TRUE(m_muter->begin());
    // end works on the remembered sink id, not on whatever is default now.
    make_default(m_second);
    set_muted(m_second, true);
    ASSERT_TRUE(m_muter->end());
    EXPECT_FALSE(muted(m_first));
    EXPECT_TRUE(muted(m_second)) << "the new default is not ours to unmute";
}

TEST_F(TwoSinks, AnUnloadedSinkFailsTheEndWithTheServersTextAndEmptiesTheSlot)
{
    ASSERT_TRUE(m_muter->begin());
    make_default(m_second);
    unload_first();
    Result<void> ended = m_muter->end();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().code, "outputMuteFailed");
    EXPECT_EQ(ended.error().message, "Impossible de couper le son de sortie.");
    // The server's own text travels in detail. The slot is emptied even though end failed, so the
    // next end succeeds.
    EXPECT_EQ(ended.error().detail, std::optional<std::string>("pa_context_get_sink_info_by_name: No such entity"));
    EXPECT_EQ(m_muter->remembered(), std::nullopt);
    EXPECT_TRUE(m_muter->end());
}

TEST_F(TwoSinks, TheStopsEndEmitsTheFailureInsteadOfAnsweringIt)
{
    EventLog app;
    ASSERT_TRUE(m_muter->begin());
    unload_first();
    make_default(m_second);
    // end_or_notify answers nothing; its failure arrives as one output-mute-failed event carrying
    // the code and the server detail.
    m_muter->end_or_notify(app);
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "output-mute-failed");
    EXPECT_EQ(events[0].second["code"], "outputMuteFailed");
    EXPECT_EQ(events[0].second["detail"], "pa_context_get_sink_info_by_name: No such entity");
    // With nothing remembered there is nothing to report.
    m_muter->end_or_notify(app);
    EXPECT_EQ(app.events().size(), 1u);
}

TEST_F(TwoSinks, AMuteStillRememberedWhenTheMuterGoesIsRestored)
{
    ASSERT_TRUE(m_muter->begin());
    ASSERT_TRUE(muted(m_first));
    // Destroying the muter while a mute is remembered unmutes the sink.
    m_muter.reset();
    EXPECT_FALSE(muted(m_first));
}

}
