/*
 * Provides the FakeEngine fixture and a WAV builder. Each fixture owns a private temporary folder
 * holding a script file, which is passed as the model, and a log of JSON lines appended by the
 * fake engine executable. Tests write directives with script, run the engine, then read its logged
 * steps. wav_of builds a mono 16 kHz 16-bit PCM WAV in memory.
 */
#include "fake_engine_fixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace tovrelin::testing {

namespace {
// The counter keeps folders apart between fixtures of one process, and the pid keeps them apart
// between processes.
std::atomic<int> s_counter { 0 };
}

FakeEngine::FakeEngine()
{
    m_folder = std::filesystem::temp_directory_path() / ("tovrelin-fake-engine-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++));
    // Clears anything left by an earlier process that had the same pid.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_model = m_folder / "model.bin";
    m_log = m_folder / "runs.log";
    // Starts with a script that only names the log.
    script("");
}

FakeEngine::~FakeEngine()
{
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(m_folder, ignored);
}

std::filesystem::path FakeEngine::executable()
{
    return TOVRELIN_FAKE_ENGINE;
}

// Every script begins with a log directive naming the log file. It is written to a temporary file
// and then renamed over model.bin, so an engine reading the model sees either the old script or
// the new one whole.
void FakeEngine::script(std::string const& directives)
{
    auto temporary = m_folder / "model.bin.new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "log " << m_log.string() << "\n"
             << directives << "\n";
    }
    std::filesystem::rename(temporary, m_model);
}

// One JSON object per non-empty line; a missing log gives no steps.
std::vector<Json> FakeEngine::steps() const
{
    std::vector<Json> steps;
    std::ifstream file(m_log);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty())
            steps.push_back(Json::parse(line));
    }
    return steps;
}

std::vector<Json> FakeEngine::steps_named(std::string const& step) const
{
    std::vector<Json> named;
    for (auto& entry : steps()) {
        // Every step must carry a "step" string.
        if (entry["step"].get<std::string>() == step)
            named.push_back(entry);
    }
    return named;
}

std::vector<std::int64_t> FakeEngine::pids() const
{
    std::vector<std::int64_t> pids;
    for (auto& entry : steps_named("started"))
        pids.push_back(entry["pid"].get<std::int64_t>());
    return pids;
}

// A 44-byte little-endian header, then the samples. The byte rate is 32000 (16000 × 2) and a block
// is 2 bytes. 500,000 samples give 1,000,000 data bytes and a 1,000,044-byte file.
std::vector<std::byte> wav_of(std::vector<std::int16_t> const& samples)
{
    std::vector<std::byte> wav;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(std::byte((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](std::uint16_t v) {
        wav.push_back(std::byte(v & 0xFF));
        wav.push_back(std::byte(v >> 8));
    };
    auto put = [&](char const* tag) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(std::byte(tag[i]));
    };
    auto data = static_cast<std::uint32_t>(samples.size() * 2);
    put("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    put32(36 + data);
    put("WAVE");
    put("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    put("data");
    put32(data);
    for (auto s : samples)
        put16(static_cast<std::uint16_t>(s));
    return wav;
}

}
