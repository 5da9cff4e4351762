/*
 * Registers the audio archive commands, each bound to either the meeting or the dictation archive.
 * Each command goes through with_folder, which computes the archive path from the stored data
 * folder on every call and turns an escaping std::exception into an error. answer turns a Result
 * into the reply: an error passes through, a name list becomes a JSON array, a value becomes its
 * JSON, and a void success becomes null. The constructor clears interrupted writes before
 * registering any command, so no command can race that cleanup.
 */
#include "audio_archive/audio_archive_feature.h"

#include "audio_archive/archive_errors.h"
#include "audio_archive/archive_files.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/dictation_archive.h"

#include <chrono>
#include <exception>

namespace tovrelin::audio_archive {

namespace fs = std::filesystem;

namespace {

// The array keeps the list's order, which is sorted byte order from the listing functions.
Json names_json(std::vector<std::string> const& names)
{
    Json array = Json::array();
    for (auto const& name : names)
        array.push_back(name);
    return array;
}

template<typename T>
CommandResult answer(Result<T> result)
{
    if (!result)
        return std::move(result).error();
    // Name lists need an explicit JSON array; any other value, such as the bool from an existence
    // check, converts directly.
    if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return names_json(*result);
    else
        return Json(std::move(result).value());
}

// A void success has no value, so the reply is JSON null.
CommandResult answer(Result<void> result)
{
    if (!result)
        return std::move(result).error();
    return Json(nullptr);
}

}

AudioArchiveFeature::AudioArchiveFeature(CommandRegistry& registry, fs::path data_dir)
    : m_data_dir(std::move(data_dir))
{
    remove_archive_leftovers(m_data_dir);

    // The folder path first (its failure is the answer), then the body; an
    // escape from the body is answered as an unreachable folder.
    auto with_folder = [this](Archive archive, auto body) {
        // The handler captures `this` and reads m_data_dir on every call, so the feature must
        // outlive every use of its registered handlers.
        return [this, archive, body](CommandContext& context) -> CommandResult {
            auto folder = archive_folder(m_data_dir, archive);
            if (!folder)
                return std::move(folder).error();
            try {
                return body(context, *folder);
            } catch (std::exception const& error) {
                return errors::task_failed(error.what());
            }
        };
    };
    auto const meetings = Archive::Meetings;
    auto const dictations = Archive::Dictations;

    registry.set("meeting_audio_exists", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(audio_file_exists(folder, c.args.text("fileName")));
    }));
    registry.set("remove_meeting_audio", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(remove_audio_file(folder, c.args.text("fileName")));
    }));
    registry.set("stage_meeting_audio", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(stage_audio_file(folder, c.args.text("fileName")));
    }));
    registry.set("commit_meeting_audio", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(commit_staged_audio(folder, c.args.text("fileName")));
    }));
    registry.set("rollback_meeting_audio", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(rollback_staged_audio(folder, c.args.text("fileName")));
    }));
    registry.set("list_staged_meeting_audio", with_folder(meetings, [](CommandContext&, fs::path const& folder) {
        return answer(list_staged_audio(folder));
    }));
    registry.set("list_meeting_audio", with_folder(meetings, [](CommandContext&, fs::path const& folder) {
        return answer(list_audio_files(folder));
    }));
    registry.set("export_meeting_audio", with_folder(meetings, [](CommandContext& c, fs::path const& folder) {
        return answer(export_audio_file(folder, c.args.text("fileName"), fs::path(c.args.text("destination"))));
    }));

    registry.set("save_dictation_audio", with_folder(dictations, [](CommandContext& c, fs::path const& folder) -> CommandResult {
        // The recording leaves the record before any file work, so that the
        // dictation lock is held only for the move.
        auto taken = c.state.dictation_engine.with_locked([](DictationEngine& engine) { return std::exchange(engine.last_audio, std::nullopt); });
        // A failed lock means the engine is unavailable, which is answered before any file work
        // starts.
        if (!taken)
            return tovrelin::errors::dictation_engine_unavailable();
        // Nothing recorded, or an empty buffer, writes no file and answers null. The exchange
        // above already cleared the record, so a second save also answers null.
        if (!*taken || (*taken)->empty())
            return Json(nullptr);
        return answer(save_dictation_wav(folder, c.args.text("id"), **taken));
    }));
    registry.set("purge_dictation_audio", with_folder(dictations, [](CommandContext& c, fs::path const& folder) {
        std::optional<std::chrono::seconds> max_age;
        // Without maxAgeSeconds, max_age stays empty and is passed to purge_audio_files as is.
        if (auto seconds = c.args.optional_uint64("maxAgeSeconds"))
            max_age = std::chrono::seconds(std::min<std::uint64_t>(*seconds, std::uint64_t(std::chrono::seconds::max().count())));
        // The clock is read once here and passed in, so every file's age is measured against the
        // same instant.
        return answer(purge_audio_files(folder, max_age, std::chrono::system_clock::now()));
    }));
    registry.set("remove_dictation_audio", with_folder(dictations, [](CommandContext& c, fs::path const& folder) {
        return answer(remove_audio_file(folder, c.args.text("fileName")));
    }));
    registry.set("read_dictation_audio", with_folder(dictations, [](CommandContext& c, fs::path const& folder) -> CommandResult {
        auto bytes = read_audio_file(folder, c.args.text("fileName"));
        if (!bytes)
            return std::move(bytes).error();
        // The recording goes back as raw bytes, not JSON.
        return CommandOutput::raw(std::move(bytes).value());
    }));
    registry.set("export_dictation_audio", with_folder(dictations, [](CommandContext& c, fs::path const& folder) {
        return answer(export_audio_file(folder, c.args.text("fileName"), fs::path(c.args.text("destination"))));
    }));
}

}
