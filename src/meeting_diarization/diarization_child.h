#pragma once

// The diarization engine run in a short-lived child process. The engine
// aborts its process on a damaged model file and could wedge on a bad
// recording; in a child, either ends that one run with an error while the
// program, and a meeting being finalised, go on.

#include "meeting_diarization/diarization_engine.h"

#include <chrono>

namespace tovrelin::meeting_diarization {

// The helper program, installed beside the program's executable.
inline constexpr char const* diarization_helper_name = "tovrelin-diarize";

// Loads through `loader` first (its kept outcome decides, as for the
// capability), then has `helper` load the same folder and run the engine on
// the samples it is fed. A helper that has not answered by `deadline` is
// killed: meetingDiarizationFailed "le moteur ne répond pas". One that ends
// abnormally before the engine took its models answers
// meetingDiarizationUnavailable "le moteur n’a pas pu charger les modèles";
// after, meetingDiarizationFailed "le moteur s’est arrêté anormalement".
// Blocks the calling worker.
Result<std::vector<DiarizedSegment>> diarize_in_child(DiarizationLoader& loader, std::filesystem::path const& helper, std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::chrono::steady_clock::time_point deadline);

// The program's run: its own loader, the helper beside the executable, and
// the bound of a final speech-engine run over the same length.
Result<std::vector<DiarizedSegment>> diarize_pcm(std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz);

// The helper's side: reads the folder, rate and sample count from its arguments and every
// sample from standard input, answers on standard output. Its exit status.
int run_diarization_helper(int argc, char** argv);

}
