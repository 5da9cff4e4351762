/*
 * Runs the runtime_capabilities command through the registry with an injected desktop probe and
 * diarization check, and pins the exact JSON it answers, key order included. A second call shows
 * that the desktop probe's answer is kept while the diarization state is read again.
 */
#include "capabilities/capabilities_feature.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

namespace tovrelin::capabilities {

TEST(RuntimeCapabilities, AnswersLinuxWithTheMeasuredShortcutsInTheFrontEndsKeyOrder)
{
    CommandRegistry registry;
    int probes = 0;
    bool x11_present = true;
    bool diarization_loaded = false;
    CapabilitiesFeature feature(
        registry, [&] { ++probes; return x11_present; }, [&] { return diarization_loaded; });
    HalvenorState state;
    test::RecordingApp app;
    CommandSpec const* spec = find_command("runtime_capabilities");
    ASSERT_NE(spec, nullptr);
    // The command takes an empty JSON object as its arguments.
    auto arguments = decode_arguments(*spec, Payload(Json::object()), registry.record_readers());
    ASSERT_TRUE(arguments);
    CommandContext context { *arguments, state, app, "main" };

    auto first = registry.body(*spec)(context);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->json.dump(),
        R"({"platform":"linux","microphoneCapture":true,"cloudCapture":true,"localWhisper":true,"globalShortcuts":true,"meetingDiarization":false,"systemAudioCapture":true})");
    // The desktop is asked once per process.
    x11_present = false;
    // Diarization is read on each call, unlike the desktop probe.
    diarization_loaded = true;
    auto second = registry.body(*spec)(context);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->json["globalShortcuts"], true);
    EXPECT_EQ(second->json["meetingDiarization"], true);
    EXPECT_EQ(probes, 1);
    // With both flags false, the global shortcuts entry becomes false.
    EXPECT_EQ(runtime_capabilities_json({ false, false })["globalShortcuts"], false);
}

}
