// Stands in for the diarization engine's C interface. Its segmentation
// "model" is a text file of key=value lines that scripts it:
//   rate=<Hz>                 what the sample-rate call answers (16000)
//   create=null | process=null | sort=null   that call answers null
//   create=abort | process=abort              that call aborts the process
//   process=hang                              that call never returns
//   segments=s,e,spk;...      the segments, in the given (unsorted) order
//   mode=energy               segments from the audio: speech by energy
//                             (pauses under 0.3 s kept inside), speaker 0
//                             below 160 Hz of pitch, 1 above
//   record=<path>             appends what each call saw to that file

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// Calling this at create makes the engine library need a symbol that only the run-time library
// provides.
extern "C" int standin_runtime_version();

namespace {

// Laid out as the array elements the sort call returns; segments parsed from the script keep
// confidence at zero, while energy segments set it to 1.
struct Segment {
    float start;
    float end;
    std::int32_t speaker;
    float confidence;
};

// The record file of the engine handle in use; the tests run one at a time.
std::string s_record;

// Each script key maps to its last value; a later line with the same key replaces an earlier one.
struct Engine {
    std::map<std::string, std::string> script;

    // True only when the key is present with exactly this value.
    bool says(std::string const& key, std::string const& value) const
    {
        auto found = script.find(key);
        return found != script.end() && found->second == value;
    }
};

// The result handle that process returns; sort_null is taken from the script at process time.
struct Outcome {
    std::vector<Segment> segments;
    bool sort_null = false;
};

// Opens the file in append mode for each line and closes it on return, so lines logged before an
// abort are already written.
void log(std::string const& line)
{
    if (s_record.empty())
        return;
    std::ofstream out(s_record, std::ios::app);
    out << line << '\n';
}

// Reads a field of the given type at a byte offset of the caller's config struct; memcpy avoids
// depending on the field's alignment.
template<typename T>
T at(void const* base, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<char const*>(base) + offset, sizeof value);
    return value;
}

// Nine significant digits are enough to tell any two floats apart.
std::string number(double value)
{
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// The pitch of a frame by autocorrelation over 60-400 Hz, 0 when unvoiced.
double pitch_hz(float const* frame, std::size_t length, int rate)
{
    double best = 0;
    int best_lag = 0;
    double energy = 0;
    for (std::size_t i = 0; i < length; ++i)
        energy += frame[i] * frame[i];
    // At 16000 Hz the lags run from 40 to 266 samples; only positive correlations count, since
    // best starts at 0.
    for (int lag = rate / 400; lag <= rate / 60; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < length; ++i)
            sum += frame[i] * frame[i + lag];
        if (sum > best) {
            best = sum;
            best_lag = lag;
        }
    }
    // A peak under 0.3 of the frame energy counts as unvoiced. A best lag of 100 at 16000 Hz gives
    // exactly 160 Hz, which falls in speaker 1's band.
    if (best_lag == 0 || best < 0.3 * energy)
        return 0;
    return static_cast<double>(rate) / best_lag;
}

std::vector<Segment> energy_segments(float const* samples, int count, int rate)
{
    std::size_t const frame = static_cast<std::size_t>(rate) / 20; // 50 ms
    // A pause under 0.3 s between words stays inside the segment, as an
    // engine keeps a speaker's turn whole.
    int const closing_silent_frames = 6;
    // current is -1 outside a segment; votes counts voiced frames per pitch band.
    std::vector<Segment> segments;
    std::vector<int> votes(2, 0);
    int current = -1;
    int silent_frames = 0;
    float start = 0;
    float quiet_since = 0;
    auto close = [&](float end) {
        if (current >= 0)
            segments.push_back({ start, end, votes[1] > votes[0] ? 1 : 0, 1.0f });
        current = -1;
        silent_frames = 0;
        votes = { 0, 0 };
    };
    // A trailing partial frame is never examined.
    for (std::size_t at_sample = 0; at_sample + frame <= static_cast<std::size_t>(count); at_sample += frame) {
        double energy = 0;
        for (std::size_t i = 0; i < frame; ++i)
            energy += samples[at_sample + i] * samples[at_sample + i];
        float time = static_cast<float>(static_cast<double>(at_sample) / rate);
        // Speech means an RMS above 0.01; at 16000 Hz each frame is 800 samples.
        bool speech = std::sqrt(energy / static_cast<double>(frame)) > 0.01;
        if (!speech) {
            // quiet_since marks the first silent frame of a run, and only inside a segment; after
            // six silent frames the segment ends there. Speech up to 1.0 s followed by silence
            // closes at the 1.25 s frame, with its end at 1.0 s.
            if (current >= 0 && silent_frames++ == 0)
                quiet_since = time;
            if (silent_frames >= closing_silent_frames)
                close(quiet_since);
            continue;
        }
        silent_frames = 0;
        double pitch = pitch_hz(samples + at_sample, frame, rate);
        int band = pitch == 0 ? -1 : (pitch < 160 ? 0 : 1);
        if (current < 0) {
            current = 0;
            start = time;
        }
        if (band >= 0)
            ++votes[band];
    }
    // Ends an open segment at its pending silence, or at the end of the audio when speech runs
    // into the last frame.
    close(silent_frames > 0 ? quiet_since : static_cast<float>(static_cast<double>(count) / rate));
    return segments;
}

}

// C names with default visibility, so the symbols can be looked up by their plain names in the
// shared library.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void const* SherpaOnnxCreateOfflineSpeakerDiarization(void const* config)
{
    standin_runtime_version();
    auto* engine = new Engine;
    // The first config field is the script path; lines without '=' are ignored.
    std::ifstream script(at<char const*>(config, 0));
    for (std::string line; std::getline(script, line);) {
        auto equals = line.find('=');
        if (equals != std::string::npos)
            engine->script[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // operator[] yields an empty path when no record key is given, which turns logging off.
    s_record = engine->script["record"];
    std::ostringstream fields;
    fields << "create"
           << " segmentation=" << at<char const*>(config, 0)
           << " f8=" << number(at<float>(config, 8))
           << " i16=" << at<std::int32_t>(config, 16)
           << " i20=" << at<std::int32_t>(config, 20)
           << " p24=" << at<char const*>(config, 24)
           << " embedding=" << at<char const*>(config, 32)
           << " i40=" << at<std::int32_t>(config, 40)
           << " i44=" << at<std::int32_t>(config, 44)
           << " p48=" << at<char const*>(config, 48)
           << " same_provider=" << (at<char const*>(config, 24) == at<char const*>(config, 48) ? 1 : 0)
           << " i56=" << at<std::int32_t>(config, 56)
           << " f60=" << number(at<float>(config, 60))
           << " i64=" << at<std::int32_t>(config, 64)
           << " f68=" << number(at<float>(config, 68))
           << " f72=" << number(at<float>(config, 72));
    // Logged before the abort and null checks, so the record shows the call and its config even
    // when creation fails.
    log(fields.str());
    if (engine->says("create", "abort"))
        std::abort();
    // A null answer frees the engine first, so only a returned handle needs destroying.
    if (engine->says("create", "null")) {
        delete engine;
        return nullptr;
    }
    return engine;
}

EXPORT void SherpaOnnxDestroyOfflineSpeakerDiarization(void const* handle)
{
    log("destroy");
    delete static_cast<Engine const*>(handle);
}

EXPORT std::int32_t SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(void const* handle)
{
    auto const* engine = static_cast<Engine const*>(handle);
    auto found = engine->script.find("rate");
    // 16000 unless the script sets rate; a non-numeric rate makes stoi throw.
    return found == engine->script.end() ? 16000 : std::stoi(found->second);
}

EXPORT void const* SherpaOnnxOfflineSpeakerDiarizationProcess(void const* handle, float const* samples, std::int32_t count)
{
    auto const* engine = static_cast<Engine const*>(handle);
    std::ostringstream line;
    // Logs the count and up to the first four samples.
    line << "process count=" << count << " first=";
    for (std::int32_t i = 0; i < count && i < 4; ++i)
        line << (i ? "," : "") << number(samples[i]);
    log(line.str());
    if (engine->says("process", "abort"))
        std::abort();
    // The script never changes, so the loop pauses again after any signal that returns, and the
    // call never returns.
    while (engine->says("process", "hang"))
        pause();
    if (engine->says("process", "null"))
        return nullptr;
    // Allocated anew on each call and freed only by DestroyResult.
    auto* outcome = new Outcome;
    outcome->sort_null = engine->says("sort", "null");
    if (engine->says("mode", "energy")) {
        outcome->segments = energy_segments(samples, count, SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(handle));
    } else if (auto found = engine->script.find("segments"); found != engine->script.end()) {
        std::istringstream list(found->second);
        for (std::string item; std::getline(list, item, ';');) {
            Segment segment {};
            if (std::sscanf(item.c_str(), "%f,%f,%d", &segment.start, &segment.end, &segment.speaker) == 3)
                outcome->segments.push_back(segment);
        }
    }
    return outcome;
}

EXPORT std::int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(void const* handle)
{
    // Counts the unsorted segments, the same number that sort returns.
    return static_cast<std::int32_t>(static_cast<Outcome const*>(handle)->segments.size());
}

EXPORT Segment const* SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(void const* handle)
{
    auto const* outcome = static_cast<Outcome const*>(handle);
    log("sort");
    if (outcome->sort_null)
        return nullptr;
    // Sorts a copy stably, so segments with equal starts keep their script order. The array is new
    // on each call and freed by DestroySegment, and zero segments still give a non-null array.
    std::vector<Segment> sorted = outcome->segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](Segment const& a, Segment const& b) { return a.start < b.start; });
    auto* array = new Segment[sorted.size()];
    std::copy(sorted.begin(), sorted.end(), array);
    return array;
}

EXPORT void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(Segment const* array)
{
    log("destroy_segments");
    delete[] array;
}

#ifndef STANDIN_WITHOUT_DESTROY_RESULT
// Defining STANDIN_WITHOUT_DESTROY_RESULT builds the library without this symbol.
EXPORT void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(void const* handle)
{
    log("destroy_result");
    delete static_cast<Outcome const*>(handle);
}
#endif
