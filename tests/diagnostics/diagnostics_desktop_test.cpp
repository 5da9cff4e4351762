// The report's microphone line against the PulseAudio server of the headless
// desktop (scripts/desktop-env), whose default source is its virtual
// microphone "Microphone_virtuel".
#include "diagnostics/diagnostics_report.h"
#include "platform/linux/pulse_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tovrelin::diagnostics {

namespace {

class NeverRegistered final : public ShortcutSummary {
public:
    std::string shortcut_status_summary() override { return "non configuré"; }
};

class UnusedClipboard final : public platform::Clipboard {
public:
    Result<platform::ClipboardSequence, std::string> write_text(platform::ClipboardText const&) override { return std::string("unused"); }
    platform::ClipboardSnapshot snapshot() override { return {}; }
    bool restore(platform::ClipboardSnapshot const&, platform::ClipboardSequence) override { return false; }
    std::optional<platform::ClipboardSequence> sequence() override { return std::nullopt; }
    std::vector<std::uint64_t> conversions_served(platform::ClipboardSequence) override { return {}; }
};

std::string microphone_line(std::string const& text)
{
    auto const start = text.find("\nMicrophone: ") + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}

TEST(DiagnosticsOnTheDesktop, NamesTheServersDefaultSourceOrNoneWhenTheServerIsGone)
{
    char const* server = std::getenv("PULSE_SERVER");
    if (!server || !std::getenv("TOVRELIN_MIC_SOURCE"))
        GTEST_SKIP() << "needs the headless desktop (scripts/desktop-env)";
    std::string const real_server = server;
    NeverRegistered shortcuts;
    UnusedClipboard clipboard;
    CommandRegistry registry;
    DiagnosticsFeature feature(registry, { shortcuts, platform::make_pulse_audio_backend(), [] { return std::string("Whisper local: m (missing)"); }, clipboard });

    EXPECT_EQ(microphone_line(feature.diagnostics_text()), "Microphone: Microphone_virtuel (entrée Linux par défaut)");

    // A server that does not answer is no microphone, never a failed report.
    // The backend keeps its one connection to the server it first reached, so
    // the unreachable server is given to a backend of its own.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tovrelin-no-pulse", 1);
    CommandRegistry other_registry;
    DiagnosticsFeature gone(other_registry, { shortcuts, platform::make_pulse_audio_backend(), [] { return std::string("Whisper local: m (missing)"); }, clipboard });
    std::string const without = gone.diagnostics_text();
    ::setenv("PULSE_SERVER", real_server.c_str(), 1);
    EXPECT_EQ(microphone_line(without), "Microphone: aucun microphone détecté");
    EXPECT_TRUE(without.ends_with("\nWhisper local: m (missing)"));
}

}
