// A speech engine with the engine command line, built on PocketSphinx, so
// that real English speech can be transcribed on a development machine:
//
//   tovrelin-whisper --model <file> --language <code|auto> --input stdin
//                    --output text [--no-context]
//
// It reads one WAV recording (PCM 16-bit, mono, 16 kHz) on standard input and
// writes the words it recognised on standard output. The model file is a
// short text naming the PocketSphinx model, one "key=value" a line:
//   hmm=<acoustic model folder>  lm=<language model>  dict=<dictionary>
// English only: any language other than "en" or "auto" is refused.

#include <pocketsphinx.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Filled from the flags. After parsing, input must be exactly "stdin" and output exactly "text",
// or the arguments are refused.
struct Options {
    std::string model;
    std::string language;
    std::string input;
    std::string output;
};

// Walks argv once. A flag given twice keeps its last value. Any unknown argument makes the whole
// command line invalid, which main reports with exit code 64.
std::optional<Options> parse_arguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Consumes the next argument by advancing i, so the loop skips it: "--model m.txt" sets
        // model to "m.txt" and the next pass starts after "m.txt".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> given;
        // When a value flag is the last argument, value() yields nothing and the condition is
        // false. No later branch matches, so the final else refuses the line.
        if (argument == "--model" && (given = value()))
            options.model = *given;
        else if (argument == "--language" && (given = value()))
            options.language = *given;
        else if (argument == "--input" && (given = value()))
            options.input = *given;
        else if (argument == "--output" && (given = value()))
            options.output = *given;
        else if (argument == "--no-context")
            continue;
        else
            return std::nullopt;
    }
    // Mandatory flags are only checked here, after all arguments were taken.
    if (options.model.empty() || options.language.empty() || options.input != "stdin" || options.output != "text")
        return std::nullopt;
    return options;
}

// Blank lines and lines starting with '#' are skipped. Any other line without '=' invalidates the
// whole file. Each line splits at its first '=', so values may contain '=', and a repeated key
// keeps its last value. Nothing is returned when the file cannot be opened or any of hmm, lm and
// dict is missing.
std::optional<std::map<std::string, std::string>> read_model_file(std::string const& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::map<std::string, std::string> entries;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto equals = line.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (char const* key : { "hmm", "lm", "dict" }) {
        if (!entries.contains(key))
            return std::nullopt;
    }
    return entries;
}

// Little-endian: it starts from the highest byte, so bytes 10 00 00 00 give 16. The caller must
// keep at + 4 within bytes.
std::uint32_t le32(std::string const& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint16_t le16(std::string const& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The samples of a 16 kHz mono 16-bit PCM recording, walking its chunks.
std::optional<std::vector<std::int16_t>> read_wav(std::string const& bytes)
{
    // Only the RIFF tag and the WAVE form type are checked; the RIFF size field is ignored.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    bool format_ok = false;
    // Continues while a full 8-byte chunk header fits; a trailing fragment shorter than that ends
    // the walk.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        std::size_t size = le32(bytes, at + 4);
        std::size_t body = at + 8;
        // Accepts format tag 1 (PCM), one channel, 16000 samples per second and 16 bits per sample
        // at offset 14. A later fmt chunk overrides an earlier verdict, and a short or truncated
        // one leaves it unchanged.
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            format_ok = le16(bytes, body) == 1 && le16(bytes, body + 2) == 1 && le32(bytes, body + 4) == 16000 && le16(bytes, body + 14) == 16;
        } else if (id == "data") {
            // A data chunk that comes before an acceptable fmt chunk rejects the recording.
            if (!format_ok)
                return std::nullopt;
            // Clamps the declared size to the bytes actually present, and an odd last byte is
            // dropped. A declared 1000 bytes with 601 present gives 300 samples.
            std::size_t available = std::min(size, bytes.size() - body);
            std::vector<std::int16_t> samples(available / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(le16(bytes, body + 2 * i));
            return samples;
        }
        // Chunk bodies are padded to even length, so a 5-byte chunk is followed by the next header
        // 6 bytes after its body.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}

// Exit codes: 64 for usage, 2 for an unsupported language or unreadable input, 1 for model loading
// failures, 0 on success.
int main(int argc, char** argv)
{
    auto options = parse_arguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s --model <file> --language <code|auto> --input stdin --output text [--no-context]\n", argv[0]);
        return 64;
    }
    // Checked before the model file is read, so an unsupported language gives 2 even when the
    // model file is invalid.
    if (options->language != "en" && options->language != "auto") {
        std::fprintf(stderr, "tovrelin-whisper: the language \"%s\" is not supported; this engine recognises English only\n", options->language.c_str());
        return 2;
    }
    auto model = read_model_file(options->model);
    if (!model) {
        std::fprintf(stderr, "tovrelin-whisper: failed to load model %s\n", options->model.c_str());
        return 1;
    }

    // Reads standard input to end of file as raw bytes.
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto samples = read_wav(input);
    if (!samples) {
        std::fprintf(stderr, "tovrelin-whisper: the input is not a 16 kHz mono 16-bit WAV recording\n");
        return 2;
    }

    // The logs go to /dev/null so standard error carries only this program's own messages. All
    // three keys are known to be present, so operator[] adds nothing.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (*model)["hmm"].c_str(), "-lm", (*model)["lm"].c_str(), "-dict", (*model)["dict"].c_str(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        std::fprintf(stderr, "tovrelin-whisper: failed to load model configuration\n");
        return 1;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        std::fprintf(stderr, "tovrelin-whisper: failed to load model files\n");
        return 1;
    }

    // The whole recording is decoded as one utterance: no_search is FALSE and full_utt is TRUE.
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples->data(), samples->size(), FALSE, TRUE);
    ps_end_utt(decoder);
    int32 score = 0;
    // A null hypothesis means nothing was recognised. The output is then empty and the exit code
    // is still 0.
    char const* hypothesis = ps_get_hyp(decoder, &score);
    std::string text = hypothesis ? hypothesis : "";

    // With "auto", the detected language is reported on standard error as its own line, and it is
    // always "en".
    if (options->language == "auto")
        std::fprintf(stderr, "tovrelin-whisper-language: en\n");
    // Written with no trailing newline.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);

    ps_free(decoder);
    cmd_ln_free_r(config);
    return 0;
}
