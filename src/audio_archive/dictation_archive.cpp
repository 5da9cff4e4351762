#include "audio_archive/dictation_archive.h"

#include "audio/wav.h"
#include "audio_archive/archive_errors.h"
#include "audio_archive/archive_files.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/audio_file_names.h"
#include "platform/safe_files.h"

#include <algorithm>
#include <system_error>

namespace tovrelin::audio_archive {

namespace fs = std::filesystem;

namespace {

bool should_remove(fs::path const& path, std::optional<std::chrono::seconds> max_age, std::chrono::system_clock::time_point now)
{
    if (!max_age)
        return false;
    if (*max_age == std::chrono::seconds::zero())
        return true;
    std::error_code ec;
    auto const modified_on_file_clock = fs::last_write_time(path, ec);
    if (ec)
        return true;
    auto const modified = std::chrono::file_clock::to_sys(modified_on_file_clock);
    // A clock set back leaves files from the future alone.
    if (modified > now)
        return false;
    return now - modified >= *max_age;
}

}

Result<std::string> save_dictation_wav(fs::path const& folder, std::string_view id, std::span<std::int16_t const> samples)
{
    std::string const name = std::string(id) + ".wav";
    if (auto checked = check_audio_file_name(name); !checked)
        return std::move(checked).error();
    auto canonical = ensure_audio_folder(folder);
    if (!canonical)
        return std::move(canonical).error();
    auto bytes = audio::encode_wav_pcm16(samples);
    if (!bytes)
        return std::move(bytes).error();
    fs::path const path = *canonical / name;
    if (auto written = platform::replace_file_contents(path, *bytes); !written)
        return errors::store_failed(path, written.error().text);
    return name;
}

Result<std::vector<std::string>> purge_audio_files(fs::path const& folder, std::optional<std::chrono::seconds> max_age, std::chrono::system_clock::time_point now)
{
    // Checked first, so that a linked folder's files are not even listed.
    auto checked = canonical_audio_folder(folder);
    if (!checked)
        return std::move(checked).error();
    if (!*checked)
        return std::vector<std::string>();
    std::error_code ec;
    fs::directory_iterator entries(**checked, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return std::vector<std::string>();
        return errors::folder_unavailable(folder, "opendir: " + ec.message());
    }
    std::vector<std::string> kept;
    // An entry that cannot be read ends the scan; what was seen still counts.
    for (fs::directory_iterator const end; entries != end; entries.increment(ec)) {
        std::string const raw = entries->path().filename().native();
        std::string name = file_name_text(raw);
        if (!name.ends_with(".wav"))
            continue;
        // A name that is not UTF-8 cannot be reached by its text: it stays.
        bool const reachable = name == raw;
        if (reachable && should_remove(entries->path(), max_age, now) && remove_audio_file(folder, name))
            continue;
        kept.push_back(std::move(name));
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}
