/*
 * Tables how select_input_device picks a microphone from an order of preferred ids against a
 * scripted FakeBackend: the first listed id that is present wins, otherwise the server default,
 * otherwise microphoneUnavailable with no detail. Further tests cover a missing connection, show
 * that an empty order never enumerates, and check how normalize_microphone_order cleans the id
 * list.
 */
#include "microphone/device_choice.h"

#include "fake_audio_backend.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::testing_audio;
using platform::AudioInputDevice;

namespace {

AudioInputDevice const A { "alsa_input.usb-A", "Micro A" };
AudioInputDevice const B { "alsa_input.usb-B", "Micro B" };
AudioInputDevice const D { "alsa_input.pci-default", "Micro intégré" };

struct Choice {
    char const* name;
    std::vector<std::string> order;
    std::deque<std::vector<AudioInputDevice>> enumerations;
    std::optional<AudioInputDevice> default_device;
    std::optional<std::string> enumeration_error;
    std::optional<std::string> expected; // id, or none for microphoneUnavailable
};

// Makes gtest show a failing case by its name.
void PrintTo(Choice const& value, std::ostream* out)
{
    *out << value.name;
}

class DeviceChoice : public testing::TestWithParam<Choice> {};

TEST_P(DeviceChoice, FollowsOrderThenDefault)
{
    Choice const& c = GetParam();
    FakeBackend backend;
    backend.server->enumerations = c.enumerations;
    backend.server->default_device = c.default_device;
    backend.server->enumeration_error = c.enumeration_error;
    auto connection = backend.connect();
    ASSERT_TRUE(connection);

    auto chosen = select_input_device(c.order, connection->get());
    if (c.expected) {
        ASSERT_TRUE(chosen) << chosen.error().debug();
        EXPECT_EQ(chosen->id, *c.expected);
    } else {
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error().code, "microphoneUnavailable");
        EXPECT_FALSE(chosen.error().detail);
    }
}

// Matching is exact and case-sensitive. A failed enumeration falls back to the default, and with
// neither a match nor a default the choice is unavailable.
INSTANTIATE_TEST_SUITE_P(Table, DeviceChoice,
    testing::Values(
        Choice { "FirstPresentEntryWins", { A.id, B.id }, { { A, B, D } }, D, {}, A.id },
        Choice { "LaterEntryWhenFirstAbsent", { A.id, B.id }, { { B, D } }, D, {}, B.id },
        Choice { "CaseMattersSoDefault", { "ALSA_INPUT.USB-A" }, { { A, D } }, D, {}, D.id },
        Choice { "EmptyOrderGivesDefault", {}, { { A, B, D } }, D, {}, D.id },
        Choice { "NoMatchGivesDefault", { "gone" }, { { A, B } }, D, {}, D.id },
        Choice { "EmptyEntriesSkipped", { "", B.id }, { { A, B } }, D, {}, B.id },
        // A vanishes between the two enumerations: the default, not B.
        Choice { "VanishedDeviceGivesDefaultNotLaterEntry", { A.id, B.id }, { { A, B }, { B } }, D, {}, D.id },
        Choice { "FailedEnumerationGivesDefault", { A.id }, { { A } }, D, "connection lost", D.id },
        Choice { "NoDefaultNoEntryIsUnavailable", { "gone" }, { { A } }, std::nullopt, {}, std::nullopt },
        Choice { "NoDeviceAtAllIsUnavailable", {}, { {} }, std::nullopt, {}, std::nullopt }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(DeviceChoice, UnreachableServerIsUnavailable)
{
    // A null connection fails with the same code as having no device.
    auto chosen = select_input_device({ A.id }, nullptr);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().code, "microphoneUnavailable");
}

TEST(DeviceChoice, EmptyOrderDoesNotEnumerate)
{
    FakeBackend backend;
    backend.server->default_device = D;
    auto connection = backend.connect();
    ASSERT_TRUE(select_input_device({}, connection->get()));
    // enumeration_count stays 0, because the default is asked for without listing devices.
    EXPECT_EQ(backend.server->enumeration_count, 0);
}

TEST(MicrophoneOrder, TrimsUnicodeSpaceDropsBlanksKeepsDuplicates)
{
    // Non-breaking, ideographic and em spaces are trimmed like ASCII white space; the inner space
    // in "d e" stays, and the duplicate "b" is kept.
    std::vector<std::string> const ids { "  a ", "", "   ", "b", "b", "\u00A0c\u3000", "\td e\n", "\u2003" };
    EXPECT_EQ(normalize_microphone_order(ids), (std::vector<std::string> { "a", "b", "b", "c", "d e" }));
}

}
