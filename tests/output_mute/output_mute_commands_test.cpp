// The begin command's checks and the slot's answers, over a sound output
// that records what it was asked.
#include "output_mute/output_mute_feature.h"

#include <gtest/gtest.h>

#include <map>

using namespace tovrelin;

namespace {

// A sound output whose default id and mute states are plain fields. Every method increments calls,
// so a test can prove the server was never asked; failures carry server-style text.
class ScriptedOutput final : public platform::SoundOutput {
public:
    std::optional<std::string> default_id = "speakers";
    // Only "speakers" is known; output_is_muted fails for any other id.
    std::map<std::string, bool> mutes { { "speakers", false } };
    int calls = 0;

    platform::SoundOutputResult<std::string> default_output_id() override
    {
        ++calls;
        if (!default_id)
            return platform::SoundOutputFailure { "pa_context_get_server_info: the sound server has no default output" };
        return *default_id;
    }
    platform::SoundOutputResult<bool> output_is_muted(std::string const& id) override
    {
        ++calls;
        auto found = mutes.find(id);
        if (found == mutes.end())
            return platform::SoundOutputFailure { "pa_context_get_sink_info_by_name: No such entity" };
        return found->second;
    }
    platform::SoundOutputResult<void> set_output_mute(std::string const& id, bool muted) override
    {
        ++calls;
        // Setting creates the entry for any id, so it never fails.
        mutes[id] = muted;
        return {};
    }
};

// An app handle that drops every event.
class NoEvents final : public AppHandle {
public:
    void emit(std::string_view, Json const&) override {}
};

// One begin case: which dictation engine runs, the meeting state, and the expected error code.
struct Begin {
    char const* name;
    bool local;
    bool cloud;
    bool meeting_active;
    bool meeting_finalizing;
    char const* code; // nullptr: muted
};

void PrintTo(Begin const& begin, std::ostream* out) { *out << begin.name; }

class BeginChecks : public testing::TestWithParam<Begin> {};

TEST_P(BeginChecks, MuteOnlyWhileADictationRunsAndNoMeeting)
{
    Begin const& c = GetParam();
    HalvenorState state;
    (*state.dictation_engine.lock())->running = c.local;
    (*state.cloud_dictation.lock())->running = c.cloud;
    (*state.meeting_capture.lock())->active = c.meeting_active;
    state.meeting_finalizing = c.meeting_finalizing;
    ScriptedOutput output;
    OutputMuter muter(output);
    Result<void> begun = begin_output_mute_during_dictation(state, muter);
    // A null code means begin must succeed and the speakers end up muted.
    if (!c.code) {
        EXPECT_TRUE(begun);
        EXPECT_TRUE(output.mutes["speakers"]);
        return;
    }
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().code, c.code);
    EXPECT_EQ(begun.error().message, "Le son de sortie ne se coupe que pendant une dictée.");
    EXPECT_EQ(output.calls, 0) << "a refused begin asks the sound server nothing";
}

// Either engine is enough to mute. An active meeting, or one being finalised, refuses even while a
// dictation runs, and every refusal uses the same code.
INSTANTIATE_TEST_SUITE_P(Cases, BeginChecks, testing::Values(Begin { "local dictation", true, false, false, false, nullptr }, Begin { "cloud dictation", false, true, false, false, nullptr }, Begin { "no dictation", false, false, false, false, "outputMuteRequiresDictation" }, Begin { "dictation during a meeting", true, false, true, false, "outputMuteRequiresDictation" }, Begin { "dictation while a meeting is finalised", false, true, false, true, "outputMuteRequiresDictation" }));

TEST(OutputMuter, NoDefaultOutputFailsTheBeginAndRemembersNothing)
{
    ScriptedOutput output;
    // Without a default output, begin fails with the server's text wrapped by output_mute_error
    // and remembers nothing, so the end that follows succeeds without touching anything.
    output.default_id.reset();
    OutputMuter muter(output);
    Result<void> begun = muter.begin();
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error(), output_mute_error("pa_context_get_server_info: the sound server has no default output"));
    EXPECT_EQ(muter.remembered(), std::nullopt);
    EXPECT_TRUE(muter.end());
}

TEST(OutputMuter, APoisonedDictationLockIsAnsweredAsTheEngineUnavailable)
{
    HalvenorState state;
    // The guard is still held when the exception leaves the scope. The test expects begin
    // afterwards to answer dictationEngineUnavailable rather than a mute failure.
    try {
        auto guard = state.dictation_engine.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    ScriptedOutput output;
    OutputMuter muter(output);
    Result<void> begun = begin_output_mute_during_dictation(state, muter);
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().code, "dictationEngineUnavailable");
}

}
