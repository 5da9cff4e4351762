#pragma once

#include "app/feature.h"
#include "platform/audio_capture.h"
#include "platform/clipboard.h"
#include "shortcuts/shortcut_summary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrelin::diagnostics {

// The default capture device as the sound server answered: none when it has
// no default source (or could not be asked).
std::string microphone_text(std::optional<platform::AudioInputDevice> const& default_device);

// The seven lines of the report, joined by line feeds, none after the last.
std::string build_diagnostics_report(std::string const& microphone, std::string const& shortcut);

// The report, a line feed and the engine's line.
std::string full_diagnostics_text(std::string const& report, std::string const& engine_line);

struct DiagnosticsSources {
    ShortcutSummary& shortcuts;
    std::shared_ptr<platform::AudioBackend> audio;
    // "Whisper local: …"; blocks while the engine files are checked.
    std::function<std::string()> engine_line;
    platform::Clipboard& clipboard;
};

// Owner of diagnostics and diagnostics_text, which run at once on the serial
// command thread: the sound server and the engine check each block it for
// up to a few seconds.
class DiagnosticsFeature final : public Feature {
public:
    DiagnosticsFeature(CommandRegistry& registry, DiagnosticsSources sources);

    std::string diagnostics_text();

private:
    DiagnosticsSources m_sources;
};

}
