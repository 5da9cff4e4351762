#include "audio_archive/dictation_archive.h"

#include "audio/wav.h"
#include "audio_archive/archive_errors.h"
#include "audio_archive/archive_files.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/audio_file_names.h"
#include "platform/files_beneath.h"

#include <algorithm>

namespace tovrelin::audio_archive {

namespace fs = std::filesystem;

namespace {

bool should_remove(platform::FolderBeneath const& folder, std::string const& name, std::optional<std::chrono::seconds> max_age, std::chrono::system_clock::time_point now)
{
    if (!max_age)
        return false;
    if (*max_age == std::chrono::seconds::zero())
        return true;
    auto const modified = folder.modified(name);
    if (!modified || !*modified)
        return true;
    // A clock set back leaves files from the future alone.
    if (**modified > now)
        return false;
    return now - **modified >= *max_age;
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
    // Walked to again without following a link: the folder checked above may
    // have been replaced since.
    fs::path const path = *canonical / name;
    auto const [root, relative] = audio_folder_beneath(folder);
    if (auto written = platform::replace_file_beneath(root, relative / name, *bytes); !written)
        return errors::store_failed(path, written.error().text);
    return name;
}

Result<std::vector<std::string>> purge_audio_files(fs::path const& folder, std::optional<std::chrono::seconds> max_age, std::chrono::system_clock::time_point now)
{
    // Checked first, so that a linked folder's files are not even listed;
    // then read and emptied through the folder held open.
    auto held = hold_audio_folder(folder);
    if (!held)
        return std::move(held).error();
    if (!*held)
        return std::vector<std::string>();
    auto entries = (*held)->entries();
    if (!entries)
        return errors::folder_unavailable(folder, entries.error().text);
    std::vector<std::string> kept;
    for (auto const& entry : *entries) {
        std::string name = file_name_text(entry.name);
        if (!name.ends_with(".wav"))
            continue;
        // A name that is not UTF-8 cannot be reached by its text: it stays.
        bool const reachable = name == entry.name;
        if (reachable && should_remove(**held, entry.name, max_age, now) && remove_audio_file(folder, name))
            continue;
        kept.push_back(std::move(name));
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}
