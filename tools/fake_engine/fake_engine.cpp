// A deterministic stand-in for the speech engine, for tests. It takes the
// engine's command line, reads one WAV recording on standard input and acts
// as its model file says, one directive a line ("#" starts a comment):
//
//   text <t>                 appended to standard output
//   stderr <t>               one line on standard error
//   exit <n>                 exit status (default 0)
//   delay-ms <n>             wait before answering
//   real-time-factor <f>     wait f times the recording's length
//   hang                     never answer (wait to be killed)
//   exit-before-reading      exit at once, without reading the input
//   large-output <n>         write n bytes to standard output before reading
//   large-error-output <n>   the same on standard error
//   crash                    end by SIGSEGV after reading
//   log <path>               append one JSON line per step of each run
//
// A directive prefixed with "partial:" or "final:" applies only to runs with
// or without "--no-context". In texts, \n \r \t \\ and \xHH are escapes, and
// {language} and {samples} are replaced by the run's language argument and
// the recording's sample count. A missing model file answers like an engine
// that cannot load its model.

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Script {
    std::string text;
    std::vector<std::string> error_lines;
    int exit_status = 0;
    long delay_ms = 0;
    double real_time_factor = 0;
    bool hang = false;
    bool exit_before_reading = false;
    std::size_t large_output = 0;
    std::size_t large_error_output = 0;
    bool crash = false;
    std::string log_path;
};

std::string unescape(std::string const& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out.push_back(raw[i]);
            continue;
        }
        char next = raw[++i];
        switch (next) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case 'x':
            if (i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) && std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            }
            break;
        default:
            out.push_back('\\');
            out.push_back(next);
            break;
        }
    }
    return out;
}

std::string replace_all(std::string text, std::string const& from, std::string const& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::optional<Script> read_script(std::string const& path, bool partial)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    Script script;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("partial:", 0) == 0) {
            if (!partial)
                continue;
            line = line.substr(8);
        } else if (line.rfind("final:", 0) == 0) {
            if (partial)
                continue;
            line = line.substr(6);
        }
        auto space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "text")
            script.text += unescape(value);
        else if (key == "stderr")
            script.error_lines.push_back(unescape(value));
        else if (key == "exit")
            script.exit_status = std::atoi(value.c_str());
        else if (key == "delay-ms")
            script.delay_ms = std::atol(value.c_str());
        else if (key == "real-time-factor")
            script.real_time_factor = std::atof(value.c_str());
        else if (key == "hang")
            script.hang = true;
        else if (key == "exit-before-reading")
            script.exit_before_reading = true;
        else if (key == "large-output")
            script.large_output = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "large-error-output")
            script.large_error_output = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "crash")
            script.crash = true;
        else if (key == "log")
            script.log_path = value;
    }
    return script;
}

long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string json_string(std::string const& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

// One line per step, written whole with O_APPEND semantics so that runs of
// parallel tests never interleave within a line.
void log_step(Script const& script, std::string const& step, std::vector<std::string> const& arguments, std::optional<std::size_t> samples)
{
    if (script.log_path.empty())
        return;
    std::string line = "{\"step\":" + json_string(step) + ",\"pid\":" + std::to_string(getpid()) + ",\"timeMs\":" + std::to_string(now_ms());
    line += ",\"args\":[";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        line += (i ? "," : "") + json_string(arguments[i]);
    line += "]";
    if (samples)
        line += ",\"samples\":" + std::to_string(*samples);
    line += "}\n";
    if (FILE* log = std::fopen(script.log_path.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }
}

void write_all(int fd, std::string const& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::exit(3);
        done += static_cast<std::size_t>(n);
    }
}

std::string read_all_input()
{
    std::string input;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        input.append(chunk, static_cast<std::size_t>(n));
    }
    return input;
}

std::uint32_t le32(std::string const& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The sample count of a 16-bit mono WAV recording, or nothing.
std::optional<std::size_t> wav_samples(std::string const& input)
{
    if (input.size() < 44 || input.compare(0, 4, "RIFF") != 0 || input.compare(8, 4, "WAVE") != 0 || input.compare(36, 4, "data") != 0)
        return std::nullopt;
    std::size_t data = le32(input, 40);
    if (data > input.size() - 44)
        return std::nullopt;
    return data / 2;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string model, language;
    bool partial = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--model" && i + 1 < arguments.size())
            model = arguments[i + 1];
        else if (arguments[i] == "--language" && i + 1 < arguments.size())
            language = arguments[i + 1];
        else if (arguments[i] == "--no-context")
            partial = true;
    }

    auto script = read_script(model, partial);
    if (!script) {
        std::fprintf(stderr, "error: failed to load model '%s': not found\n", model.c_str());
        return 1;
    }
    log_step(*script, "started", arguments, std::nullopt);

    if (script->exit_before_reading) {
        for (auto const& line : script->error_lines)
            write_all(2, line + "\n");
        log_step(*script, "ended", arguments, std::nullopt);
        return script->exit_status;
    }
    if (script->large_output)
        write_all(1, std::string(script->large_output, 'a'));
    if (script->large_error_output)
        write_all(2, std::string(script->large_error_output, 'e'));

    std::string input = read_all_input();
    auto samples = wav_samples(input);
    if (!samples) {
        std::fprintf(stderr, "error: failed to read WAV audio from input\n");
        log_step(*script, "ended", arguments, std::nullopt);
        return 2;
    }
    log_step(*script, "read", arguments, samples);

    long wait_ms = script->delay_ms + static_cast<long>(script->real_time_factor * static_cast<double>(*samples) / 16.0);
    if (wait_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    if (script->hang) {
        for (;;)
            pause();
    }
    if (script->crash) {
        // Silently, as a plain crash: no sanitizer report on standard error.
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }

    for (auto const& line : script->error_lines)
        write_all(2, line + "\n");
    std::string text = replace_all(replace_all(script->text, "{language}", language), "{samples}", std::to_string(*samples));
    write_all(1, text);
    log_step(*script, "ended", arguments, samples);
    return script->exit_status;
}
