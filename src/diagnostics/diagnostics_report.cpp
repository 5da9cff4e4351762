#include "diagnostics/diagnostics_report.h"

#include "clipboard/clipboard_feature.h"

namespace tovrelin::diagnostics {

namespace {

constexpr char const* build_os = "linux";

#if defined(__x86_64__)
constexpr char const* build_architecture = "x86_64";
#elif defined(__aarch64__)
constexpr char const* build_architecture = "aarch64";
#elif defined(__i386__)
constexpr char const* build_architecture = "x86";
#else
constexpr char const* build_architecture = "unknown";
#endif

std::optional<platform::AudioInputDevice> ask_default_device(platform::AudioBackend& audio)
{
    auto connection = audio.connect();
    if (!connection)
        return std::nullopt;
    auto device = (*connection)->default_input_device();
    if (!device)
        return std::nullopt;
    return *device;
}

}

std::string microphone_text(std::optional<platform::AudioInputDevice> const& default_device)
{
    if (!default_device)
        return "aucun microphone détecté";
    if (!default_device->name || default_device->name->empty())
        return "entrée Linux par défaut (nom indisponible)";
    return *default_device->name + " (entrée Linux par défaut)";
}

std::string build_diagnostics_report(std::string const& microphone, std::string const& shortcut)
{
    return std::string("Tovrelin diagnostics\n")
        + "OS: " + build_os + "\n"
        + "Architecture: " + build_architecture + "\n"
        + "Microphone: " + microphone + "\n"
        + "Raccourci global: " + shortcut + "\n"
        + "Insertion automatique: protection du focus activée\n"
        + "Moteurs: Whisper local (runtime + modèle signés requis) ou transcription cloud (compte connecté)";
}

std::string full_diagnostics_text(std::string const& report, std::string const& engine_line)
{
    return report + "\n" + engine_line;
}

DiagnosticsFeature::DiagnosticsFeature(CommandRegistry& registry, DiagnosticsSources sources)
    : m_sources(std::move(sources))
{
    registry.set("diagnostics_text", [this](CommandContext&) -> CommandResult {
        return Json(diagnostics_text());
    });
    registry.set("diagnostics", [this](CommandContext&) -> CommandResult {
        auto copied = clipboard::copy_text_to_clipboard(m_sources.clipboard, diagnostics_text());
        if (!copied)
            return CommandOutput::rejected_with_text(copied.error());
        return Json("Rapport de diagnostic copié dans le presse-papiers.");
    });
}

std::string DiagnosticsFeature::diagnostics_text()
{
    // The shortcut status first, under its own lock, then the sound server.
    std::string const shortcut = m_sources.shortcuts.shortcut_status_summary();
    std::string const microphone = microphone_text(ask_default_device(*m_sources.audio));
    return full_diagnostics_text(build_diagnostics_report(microphone, shortcut), m_sources.engine_line());
}

}
