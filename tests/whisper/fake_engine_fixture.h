#pragma once

#include "app/json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovrelin::testing {

// A private folder with a model file for the fake engine, whose runs log to
// a file beside it. Removed at the end of the test.
class FakeEngine {
public:
    FakeEngine();
    ~FakeEngine();

    static std::filesystem::path executable();
    std::filesystem::path const& model() const { return m_model; }
    std::filesystem::path const& folder() const { return m_folder; }

    // Replaces the script (the log directive is added); atomic for a run
    // that starts meanwhile.
    void script(std::string const& directives);

    // The logged steps of every run so far, in order.
    std::vector<Json> steps() const;
    std::vector<Json> steps_named(std::string const& step) const;
    // Process ids of every run started so far.
    std::vector<std::int64_t> pids() const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_model;
    std::filesystem::path m_log;
};

// A 16 kHz mono 16-bit WAV recording of `samples`.
std::vector<std::byte> wav_of(std::vector<std::int16_t> const& samples);

}
