/*
 * Checks the text the diagnostics feature builds from four injected sources: a shortcut summary,
 * an audio backend, an engine-status callback and a clipboard, each replaced here by a fake whose
 * answers the test chooses. AnsweringAudio stands in for the sound server, RecordSummary runs the
 * real status formatter over a record the test writes, and RefusingClipboard fails every write
 * while keeping the text it was given. The helper line() picks one line of the report, so each
 * test pins one line while the others vary. The last test drives the "diagnostics" command through
 * CommandDispatcher to see how a clipboard failure becomes the reply.
 */
#include "app/dispatcher.h"
#include "diagnostics/diagnostics_report.h"
#include "shortcuts/shortcut_status.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <future>

namespace tovrelin::diagnostics {

namespace {

// The sound server's answer, as the report's sources see it.
class AnsweringAudio final : public platform::AudioBackend {
public:
    // reachable defaults to true, so most cases only give the device; with false, connect fails
    // before any connection exists, and the report must read that the same as having no default
    // source.
    explicit AnsweringAudio(std::optional<platform::AudioInputDevice> device, bool reachable = true)
        : m_device(std::move(device))
        , m_reachable(reachable)
    {
    }

    // Each call builds a new Connection holding its own copy of m_device, so what the report sees
    // depends only on the constructor arguments.
    Result<std::unique_ptr<platform::AudioConnection>, std::string> connect() override
    {
        if (!m_reachable)
            return std::string("Connection refused");
        return std::unique_ptr<platform::AudioConnection>(std::make_unique<Connection>(m_device));
    }

private:
    // The microphone line can draw only on default_input_device here: the device list is empty,
    // and the config and stream calls return errors.
    struct Connection final : platform::AudioConnection {
        explicit Connection(std::optional<platform::AudioInputDevice> d)
            : device(std::move(d))
        {
        }
        Result<std::vector<platform::AudioInputDevice>, std::string> input_devices() override { return std::vector<platform::AudioInputDevice> {}; }
        Result<std::optional<platform::AudioInputDevice>, std::string> default_input_device() override { return device; }
        Result<platform::AudioStreamConfig, std::string> default_input_config(platform::AudioInputDevice const&) override { return std::string("unused"); }
        Result<std::unique_ptr<platform::AudioInputStream>, std::string> build_input_stream(platform::AudioInputDevice const&, platform::AudioStreamConfig const&, platform::AudioInputCallbacks) override { return std::string("unused"); }
        std::optional<platform::AudioInputDevice> device;
    };
    std::optional<platform::AudioInputDevice> m_device;
    bool m_reachable;
};

// The clipboard cannot be made to refuse a write on the test desktop.
class RefusingClipboard final : public platform::Clipboard {
public:
    // The text is stored before the failure is returned, so a test can compare what the command
    // tried to copy with diagnostics_text(); the error string is what appears inside the rejection
    // message.
    Result<platform::ClipboardSequence, std::string> write_text(platform::ClipboardText const& content) override
    {
        last_text = content.text;
        return std::string("no X display");
    }
    platform::ClipboardSnapshot snapshot() override { return {}; }
    bool restore(platform::ClipboardSnapshot const&, platform::ClipboardSequence) override { return false; }
    std::optional<platform::ClipboardSequence> sequence() override { return std::nullopt; }
    std::vector<std::uint64_t> conversions_served(platform::ClipboardSequence) override { return {}; }
    std::string last_text;
};

// Formats the record at each call, so a test that writes the record through lock() changes the
// report's fifth line without rebuilding the feature.
class RecordSummary final : public ShortcutSummary {
public:
    std::string shortcut_status_summary() override { return shortcuts::shortcut_status_summary(record); }
    shortcuts::ShortcutStatusRecord record;
};

// Returns line number, counting from 1: each pass moves start just past the next '\n'. Example:
// "a\nb\nc" with number 3 moves start to 2, then to 4, and returns "c". On the last line find
// gives npos, and substr then runs to the end. If the text has too few lines, npos + 1 wraps to 0
// and the scan starts again at the first line.
std::string line(std::string const& text, int number)
{
    std::size_t start = 0;
    for (int i = 1; i < number; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// One row of the microphone table: the device the fake default source returns, whether the server
// answers, and the expected fourth line; name becomes the case's suffix and its printed value.
struct MicrophoneCase {
    char const* name;
    std::optional<platform::AudioInputDevice> device;
    bool reachable;
    char const* line;
};
void PrintTo(MicrophoneCase const& c, std::ostream* out) { *out << c.name; }

class MicrophoneLine : public testing::TestWithParam<MicrophoneCase> {};

}

// The microphone line is the fourth, after the title, OS and architecture lines.
TEST_P(MicrophoneLine, TellsTheThreeSituationsOfTheDefaultSourceApart)
{
    RecordSummary shortcuts;
    RefusingClipboard clipboard;
    CommandRegistry registry;
    DiagnosticsFeature feature(registry, { shortcuts, std::make_shared<AnsweringAudio>(GetParam().device, GetParam().reachable), [] { return std::string("Whisper local: x (missing)"); }, clipboard });
    EXPECT_EQ(line(feature.diagnostics_text(), 4), GetParam().line);
}

// nameless and blank_name share one expected line, so an empty name counts as no name;
// no_default_source and server_unreachable share another, so a refused connection reads as no
// microphone rather than a failed report.
INSTANTIATE_TEST_SUITE_P(Report, MicrophoneLine,
    testing::Values(
        MicrophoneCase { "named", platform::AudioInputDevice { "alsa_input.usb", "Micro USB" }, true, "Microphone: Micro USB (entrée Linux par défaut)" },
        MicrophoneCase { "nameless", platform::AudioInputDevice { "alsa_input.usb", std::nullopt }, true, "Microphone: entrée Linux par défaut (nom indisponible)" },
        MicrophoneCase { "blank_name", platform::AudioInputDevice { "alsa_input.usb", "" }, true, "Microphone: entrée Linux par défaut (nom indisponible)" },
        MicrophoneCase { "no_default_source", std::nullopt, true, "Microphone: aucun microphone détecté" },
        MicrophoneCase { "server_unreachable", std::nullopt, false, "Microphone: aucun microphone détecté" }),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(DiagnosticsReport, SevenLinesThenTheEngineLineWithTheShortcutStatusAsRegistered)
{
    RecordSummary shortcuts;
    RefusingClipboard clipboard;
    CommandRegistry registry;
    DiagnosticsFeature feature(registry, { shortcuts, std::make_shared<AnsweringAudio>(std::nullopt), [] { return std::string("Whisper local: Le moteur local n’est pas installé. (missing)"); }, clipboard });

    std::string const text = feature.diagnostics_text();
    EXPECT_EQ(text,
        "Tovrelin diagnostics\n"
        "OS: linux\n"
        "Architecture: x86_64\n"
        "Microphone: aucun microphone détecté\n"
        "Raccourci global: non configuré\n"
        "Insertion automatique: protection du focus activée\n"
        "Moteurs: Whisper local (runtime + modèle signés requis) ou transcription cloud (compte connecté)\n"
        "Whisper local: Le moteur local n’est pas installé. (missing)");

    // Builds a status from its five optional fields; copy and scratchpad default to absent because
    // most rows leave them out.
    auto status = [](std::optional<std::string> dictation, std::optional<std::string> mode, std::optional<std::string> error,
                      std::optional<std::string> copy = std::nullopt, std::optional<std::string> scratchpad = std::nullopt) {
        shortcuts::ShortcutStatus s;
        s.dictation = std::move(dictation);
        s.mode = std::move(mode);
        s.last_error = std::move(error);
        s.copy = std::move(copy);
        s.scratchpad = std::move(scratchpad);
        return s;
    };
    struct ShortcutCase {
        shortcuts::ShortcutStatus status;
        char const* line;
    };
    // The rows show that without a dictation shortcut the last error is what is shown, that with
    // one the error is dropped and a missing mode reads as toggle, and that the copy and
    // scratchpad shortcuts follow after a semicolon when they are set.
    for (auto const& c : std::vector<ShortcutCase> {
             { status(std::nullopt, std::nullopt, "XGrabKey: BadAccess"), "Raccourci global: XGrabKey: BadAccess" },
             { status("Alt+Space", std::nullopt, "ignored"), "Raccourci global: Alt+Space (toggle)" },
             { status("Alt+Space", "toggle", std::nullopt, "Ctrl+Alt+C", "Ctrl+Alt+S"), "Raccourci global: Alt+Space (toggle); copier=Ctrl+Alt+C, brouillon=Ctrl+Alt+S" },
             { status("Alt+Space, Ctrl+Shift+D", "hold", std::nullopt), "Raccourci global: Alt+Space, Ctrl+Shift+D (hold)" },
         }) {
        **shortcuts.record.lock() = c.status;
        EXPECT_EQ(line(feature.diagnostics_text(), 5), c.line);
    }
}

TEST(DiagnosticsReport, ACopyTheClipboardRefusesIsAPlainTextRejection)
{
    RecordSummary shortcuts;
    RefusingClipboard clipboard;
    CommandRegistry registry;
    DiagnosticsFeature feature(registry, { shortcuts, std::make_shared<AnsweringAudio>(std::nullopt), [] { return std::string("Whisper local: m (ready)"); }, clipboard });
    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandDispatcher dispatcher(registry, state, app, runtime);
    std::promise<Reply> answered;
    // The payload is an empty JSON object. The Responder callback fulfils a promise, so get()
    // blocks until the dispatcher answers, from whichever thread that happens.
    dispatcher.invoke_handler({ "diagnostics", Payload(Json::object()), "main", std::make_shared<Responder>([&](Reply reply) { answered.set_value(std::move(reply)); }) });
    Reply const reply = answered.get_future().get();
    EXPECT_FALSE(reply.ok);
    // The json field holds a JSON string literal, hence the escaped quotes; the clipboard's own
    // error text follows the fixed prefix.
    EXPECT_EQ(reply.json, "\"Presse-papiers inaccessible : no X display\"");
    // The whole report, exactly as diagnostics_text() returns it, is what the command offered to
    // the clipboard.
    EXPECT_EQ(clipboard.last_text, feature.diagnostics_text());
}

}
