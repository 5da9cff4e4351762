/*
 * Declares the fixed, ordered table of every command, giving each its argument list and the pool
 * it runs on. It also builds, at compile time, an index that groups the table positions by name
 * length. command_table hands out the table, whose positions the registry uses as slot indices.
 * find_command goes to the bucket matching the name's length and compares bytes only within it.
 */
#include "app/command_table.h"

#include <array>

namespace tovrelin {

namespace {

using K = ArgKind;
// Short aliases so each table row fits on one line.
constexpr auto AtOnce = Placement::AtOnce;
constexpr auto Task = Placement::Task;
constexpr auto Blocking = Placement::BlockingTask;

// Argument list for commands that take no arguments.
constexpr std::span<ArgSpec const> none {};

// Argument lists are shared by every command with the same keys, kinds and order; the order is the
// decoding order, context kinds included.
constexpr ArgSpec A_app[] = { { "app", K::App } };
constexpr ArgSpec A_state[] = { { "state", K::State } };
constexpr ArgSpec A_app_state[] = { { "app", K::App }, { "state", K::State } };
constexpr ArgSpec A_app_enabled[] = { { "app", K::App }, { "enabled", K::Flag } };
constexpr ArgSpec A_path[] = { { "path", K::Text } };
constexpr ArgSpec A_path_contents[] = { { "path", K::Text }, { "contents", K::Text } };
constexpr ArgSpec A_start_dictation[] = { { "app", K::App }, { "state", K::State }, { "language", K::Text } };
constexpr ArgSpec A_ids[] = { { "ids", K::TextList } };
// Each shortcut list is decoded from its own key; the four dictate-to and hands-free lists may be
// absent.
constexpr ArgSpec A_register_shortcuts[] = {
    { "app", K::App },
    { "dictation", K::TextList },
    { "copy", K::TextList },
    { "paste", K::TextList },
    { "scratchpad", K::TextList },
    { "voiceCommand", K::TextList },
    { "handsFree", K::OptionalTextList },
    { "dictateToSlack", K::OptionalTextList },
    { "dictateToEmail", K::OptionalTextList },
    { "dictateToCalendar", K::OptionalTextList },
    { "transforms", K::TextPairList },
    { "mode", K::Text },
};
constexpr ArgSpec A_mouse_trigger[] = { { "app", K::App }, { "enabled", K::Flag }, { "button", K::Int32 } };
constexpr ArgSpec A_escape[] = { { "app", K::App }, { "active", K::Flag } };
constexpr ArgSpec A_insert_text[] = { { "state", K::State }, { "text", K::Text }, { "restoreClipboard", K::Flag }, { "snippetMarkup", K::OptionalText } };
constexpr ArgSpec A_reinsert_text[] = { { "text", K::Text }, { "restoreClipboard", K::Flag }, { "snippetMarkup", K::OptionalText } };
constexpr ArgSpec A_text[] = { { "text", K::Text } };
constexpr ArgSpec A_url[] = { { "url", K::Text } };
constexpr ArgSpec A_show_overlay[] = { { "app", K::App }, { "style", K::Text }, { "shortcut", K::Text } };
constexpr ArgSpec A_update_overlay[] = { { "app", K::App }, { "elapsed", K::Int32 }, { "level", K::Float32 }, { "listening", K::Flag } };
constexpr ArgSpec A_overlay_phase[] = { { "app", K::App }, { "phase", K::Text }, { "message", K::OptionalText } };
constexpr ArgSpec A_overlay_style[] = { { "app", K::App }, { "style", K::Text } };
// The third field names the record reader, looked up by this record type, that decodes the payload
// value.
constexpr ArgSpec A_tray_menu[] = { { "app", K::App }, { "model", K::Record, "TrayModel" } };
constexpr ArgSpec A_notify[] = { { "category", K::Text }, { "title", K::Text }, { "body", K::Text }, { "day", K::OptionalText } };
constexpr ArgSpec A_install[] = { { "app", K::App }, { "state", K::State }, { "backendUrl", K::Text }, { "variant", K::Text }, { "locale", K::Text } };
constexpr ArgSpec A_transcribe_file[] = { { "app", K::App }, { "state", K::State }, { "path", K::Text }, { "jobId", K::Text } };
constexpr ArgSpec A_transcribe_pcm[] = { { "app", K::App }, { "state", K::State }, { "audio", K::TextList }, { "jobId", K::Text } };
constexpr ArgSpec A_cancel_file[] = { { "state", K::State }, { "jobId", K::Text } };
constexpr ArgSpec A_start_meeting[] = { { "app", K::App }, { "state", K::State }, { "id", K::Text }, { "keepAudio", K::Flag }, { "source", K::Text } };
constexpr ArgSpec A_app_file[] = { { "app", K::App }, { "fileName", K::Text } };
constexpr ArgSpec A_app_file_destination[] = { { "app", K::App }, { "fileName", K::Text }, { "destination", K::Text } };
constexpr ArgSpec A_save_dictation_audio[] = { { "app", K::App }, { "state", K::State }, { "id", K::Text } };
constexpr ArgSpec A_purge[] = { { "app", K::App }, { "maxAgeSeconds", K::OptionalUint64 } };
constexpr ArgSpec A_calendar[] = { { "fileName", K::Text }, { "content", K::Text } };
constexpr ArgSpec A_session[] = { { "session", K::Record, "StoredSession" } };
constexpr ArgSpec A_key[] = { { "key", K::Text } };
constexpr ArgSpec A_key_value[] = { { "key", K::Text }, { "value", K::Text } };

// A command's position here is its slot in the registry's vectors, so reordering changes every
// index but not the name lookups; the array type fixes the count at 76.
constexpr std::array<CommandSpec, 76> s_table { {
    // application shell
    { "runtime_capabilities", none, AtOnce },
    { "launch_at_login_enabled", A_app, AtOnce },
    { "set_launch_at_login", A_app_enabled, AtOnce },
    { "diagnostics", A_app, AtOnce },
    { "diagnostics_text", A_app, AtOnce },
    { "read_developer_context", none, AtOnce },
    { "read_text_file", A_path, Blocking },
    { "write_text_file", A_path_contents, Blocking },
    // dictation
    { "start_dictation", A_start_dictation, AtOnce },
    { "stop_dictation", A_app_state, AtOnce },
    { "cancel_dictation", A_app_state, AtOnce },
    { "start_cloud_dictation", A_app_state, AtOnce },
    { "stop_cloud_dictation", A_app_state, AtOnce },
    { "list_input_devices", none, AtOnce },
    { "set_microphone_order", A_ids, AtOnce },
    { "start_microphone_test", A_app_state, AtOnce },
    { "stop_microphone_test", none, AtOnce },
    { "register_shortcuts", A_register_shortcuts, AtOnce },
    { "set_mouse_trigger", A_mouse_trigger, AtOnce },
    { "set_escape_cancel", A_escape, AtOnce },
    // text insertion and field context
    { "insert_text", A_insert_text, AtOnce },
    { "reinsert_text", A_reinsert_text, AtOnce },
    { "copy_text", A_text, AtOnce },
    { "press_enter", A_state, AtOnce },
    { "focused_application", none, AtOnce },
    { "capture_field_context", none, AtOnce },
    { "begin_live_insertion", none, AtOnce },
    { "update_live_text", A_text, AtOnce },
    { "finalize_live_text", A_text, AtOnce },
    { "rollback_live_text", none, AtOnce },
    { "fetch_page_title", A_url, Task },
    // overlay, tray, notifications and output mute
    { "show_dictation_overlay", A_show_overlay, AtOnce },
    { "update_dictation_overlay", A_update_overlay, AtOnce },
    { "set_overlay_phase", A_overlay_phase, AtOnce },
    { "set_overlay_style", A_overlay_style, AtOnce },
    { "hide_dictation_overlay", A_app, AtOnce },
    { "reset_overlay_position", A_app, AtOnce },
    { "set_tray_menu", A_tray_menu, AtOnce },
    { "ready_to_quit", none, AtOnce },
    { "notify_category", A_notify, AtOnce },
    { "begin_output_mute", A_state, AtOnce },
    { "end_output_mute", none, AtOnce },
    // speech engine installation
    { "install_whisper_model", A_install, Task },
    { "prewarm_whisper_model", A_app, Blocking },
    { "whisper_model_status", A_app, AtOnce },
    { "remove_whisper_model", A_app_state, AtOnce },
    { "open_whisper_model_manager", A_app, AtOnce },
    // file transcription and speaker diarization
    { "transcribe_audio_file", A_transcribe_file, Blocking },
    { "transcribe_dictation_pcm", A_transcribe_pcm, Blocking },
    { "cancel_file_transcription", A_cancel_file, AtOnce },
    // meetings and audio archive
    { "start_meeting_capture", A_start_meeting, AtOnce },
    { "stop_meeting_capture", A_app_state, Blocking },
    { "cancel_meeting_capture", A_app_state, AtOnce },
    { "meeting_audio_exists", A_app_file, Blocking },
    { "remove_meeting_audio", A_app_file, Blocking },
    { "stage_meeting_audio", A_app_file, Blocking },
    { "commit_meeting_audio", A_app_file, Blocking },
    { "rollback_meeting_audio", A_app_file, Blocking },
    { "list_staged_meeting_audio", A_app, Blocking },
    { "list_meeting_audio", A_app, Blocking },
    { "export_meeting_audio", A_app_file_destination, Blocking },
    { "save_dictation_audio", A_save_dictation_audio, Blocking },
    { "purge_dictation_audio", A_purge, Blocking },
    { "remove_dictation_audio", A_app_file, Blocking },
    { "read_dictation_audio", A_app_file, Blocking },
    { "export_dictation_audio", A_app_file_destination, Blocking },
    { "open_calendar_draft", A_calendar, Blocking },
    { "open_sound_settings", none, Blocking },
    // account, secrets and connectors
    { "store_session", A_session, Blocking },
    { "load_session", none, Blocking },
    { "clear_session", none, Blocking },
    { "store_secret", A_key_value, Blocking },
    { "read_secret", A_key, Blocking },
    { "delete_secret", A_key, Blocking },
    { "connector_status", A_app, Blocking },
    // library store
    { "purge_store_copies", none, Blocking },
} };

// Names grouped by length, computed at compile time, so a lookup is one
// bucket choice and a few comparisons.
constexpr std::size_t MaxNameLength = 26;

// order lists table positions sorted by name length, keeping table order within one length;
// start[L] is where length L begins in order and start[L + 1] where it ends. uint8_t suffices
// because there are 76 entries.
struct LengthIndex {
    std::array<std::uint8_t, s_table.size()> order {};
    std::array<std::uint8_t, MaxNameLength + 2> start {};
};

// Counting pass over each length from 0 to 26: start[L] records how many names are shorter than L,
// then every name of length L is appended. For example, the 11-byte names such as "diagnostics",
// "press_enter" and "read_secret" end up next to one another, in table order.
constexpr LengthIndex build_length_index()
{
    LengthIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= MaxNameLength; ++length) {
        index.start[length] = static_cast<std::uint8_t>(next);
        for (std::size_t i = 0; i < s_table.size(); ++i) {
            if (s_table[i].name.size() == length)
                index.order[next++] = static_cast<std::uint8_t>(i);
        }
    }
    // The sentinel closes the last bucket, so start[name.size() + 1] is defined for every length
    // up to 26.
    index.start[MaxNameLength + 1] = static_cast<std::uint8_t>(next);
    return index;
}

constexpr LengthIndex s_index = build_length_index();
// A name longer than 26 bytes would be skipped by every pass, leave the sentinel below 76 and fail
// the build. The longest, "open_whisper_model_manager", is exactly 26 bytes.
static_assert(s_index.start[MaxNameLength + 1] == s_table.size(), "every name is at most 26 bytes long");

}

std::span<CommandSpec const> command_table()
{
    // The span covers a static array, so a CommandSpec pointer taken from it stays valid for the
    // whole program.
    return s_table;
}

CommandSpec const* find_command(std::string_view name)
{
    // Keeps name.size() + 1 within the 28 entries of start. An empty name lands in the length-0
    // bucket, which is empty, and so yields nullptr.
    if (name.size() > MaxNameLength)
        return nullptr;
    // For a 10-byte name, only order[start[10]] up to order[start[11]] is scanned.
    for (std::size_t i = s_index.start[name.size()]; i < s_index.start[name.size() + 1]; ++i) {
        CommandSpec const& spec = s_table[s_index.order[i]];
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

}
