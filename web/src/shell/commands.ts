// Every command of the program's native side, each with its name, the kinds
// of its arguments and the type of its answer, and one typed function per
// command. The application handle and the shared state that some commands
// take natively are never sent, so they do not appear here. A command whose
// feature is not built yet is declared all the same: it rejects with the code
// "unknown" and its own name as detail until the feature lands.
import { type CommandArgs, invoke } from "./invoke";
import type {
  ConnectorStatus,
  FieldContext,
  FocusedApplication,
  InputDevice,
  InsertionResult,
  JsonObject,
  MeetingRecording,
  RuntimeCapabilities,
  StoredSession,
  TrayModel,
  WhisperModelStatus,
} from "./records";

// The argument kinds the native side decodes by key. The type parameter is
// the value's type on this side; an optional kind may be left out or null.
export interface ArgKind<T, Optional extends boolean = boolean> {
  readonly kind: string;
  readonly optional: Optional;
  // Only for "record": the name of the native reader.
  readonly record?: string;
  // Carries T for the compiler; never set.
  readonly value?: T;
}

const kind = <T, O extends boolean>(name: string, optional: O): ArgKind<T, O> => ({ kind: name, optional });

export const text = kind<string, false>("text", false);
export const optionalText = kind<string, true>("optionalText", true);
export const flag = kind<boolean, false>("flag", false);
export const int32 = kind<number, false>("int32", false);
export const float32 = kind<number, false>("float32", false);
export const textList = kind<string[], false>("textList", false);
export const optionalTextList = kind<string[], true>("optionalTextList", true);
export const textPairList = kind<Array<[string, string]>, false>("textPairList", false);
export const optionalUint64 = kind<number, true>("optionalUint64", true);
export function record<T>(reader: string): ArgKind<T, false> {
  return { kind: "record", optional: false, record: reader };
}

type ArgSpecs = Record<string, ArgKind<unknown>>;

// The answer's type, for the compiler only.
export interface Answer<T> {
  readonly answer?: T;
}
const answers = <T>(): Answer<T> => ({});

export interface CommandSpec<S extends ArgSpecs = ArgSpecs, R = unknown> {
  readonly name: string;
  readonly args: S;
  readonly result: Answer<R>;
}

function command<S extends ArgSpecs, R>(name: string, args: S, result: Answer<R>): CommandSpec<S, R> {
  return { name, args, result };
}

const none = {};

// In the order of the native command table.
export const COMMAND_SPECS = {
  // application shell
  runtimeCapabilities: command("runtime_capabilities", none, answers<RuntimeCapabilities>()),
  launchAtLoginEnabled: command("launch_at_login_enabled", none, answers<boolean>()),
  // Answers the confirmation message.
  setLaunchAtLogin: command("set_launch_at_login", { enabled: flag }, answers<string>()),
  // Copies the diagnostics report to the clipboard and answers the confirmation.
  diagnostics: command("diagnostics", none, answers<string>()),
  diagnosticsText: command("diagnostics_text", none, answers<string>()),
  readDeveloperContext: command("read_developer_context", none, answers<JsonObject | null>()),
  readTextFile: command("read_text_file", { path: text }, answers<string>()),
  writeTextFile: command("write_text_file", { path: text, contents: text }, answers<null>()),
  // dictation
  startDictation: command("start_dictation", { language: text }, answers<FocusedApplication | null>()),
  // Answers the final transcript.
  stopDictation: command("stop_dictation", none, answers<string>()),
  cancelDictation: command("cancel_dictation", none, answers<null>()),
  startCloudDictation: command("start_cloud_dictation", none, answers<FocusedApplication | null>()),
  stopCloudDictation: command("stop_cloud_dictation", none, answers<null>()),
  listInputDevices: command("list_input_devices", none, answers<InputDevice[]>()),
  setMicrophoneOrder: command("set_microphone_order", { ids: textList }, answers<null>()),
  startMicrophoneTest: command("start_microphone_test", none, answers<null>()),
  stopMicrophoneTest: command("stop_microphone_test", none, answers<null>()),
  // Each transform is [slot, combination]; `mode` is "toggle" or "hold".
  registerShortcuts: command(
    "register_shortcuts",
    {
      dictation: textList,
      copy: textList,
      paste: textList,
      scratchpad: textList,
      voiceCommand: textList,
      handsFree: optionalTextList,
      dictateToSlack: optionalTextList,
      dictateToEmail: optionalTextList,
      dictateToCalendar: optionalTextList,
      transforms: textPairList,
      mode: text,
    },
    answers<null>(),
  ),
  setMouseTrigger: command("set_mouse_trigger", { enabled: flag, button: int32 }, answers<null>()),
  setEscapeCancel: command("set_escape_cancel", { active: flag }, answers<null>()),
  // text insertion and field context
  insertText: command("insert_text", { text, restoreClipboard: flag, snippetMarkup: optionalText }, answers<InsertionResult>()),
  reinsertText: command("reinsert_text", { text, restoreClipboard: flag, snippetMarkup: optionalText }, answers<InsertionResult>()),
  copyText: command("copy_text", { text }, answers<null>()),
  pressEnter: command("press_enter", none, answers<null>()),
  // Only the foreground window's title.
  focusedApplication: command("focused_application", none, answers<{ name: string } | null>()),
  captureFieldContext: command("capture_field_context", none, answers<FieldContext | null>()),
  beginLiveInsertion: command("begin_live_insertion", none, answers<null>()),
  updateLiveText: command("update_live_text", { text }, answers<null>()),
  finalizeLiveText: command("finalize_live_text", { text }, answers<null>()),
  rollbackLiveText: command("rollback_live_text", none, answers<null>()),
  fetchPageTitle: command("fetch_page_title", { url: text }, answers<string>()),
  // overlay, tray, notifications and output mute
  showDictationOverlay: command("show_dictation_overlay", { style: text, shortcut: text }, answers<null>()),
  updateDictationOverlay: command("update_dictation_overlay", { elapsed: int32, level: float32, listening: flag }, answers<null>()),
  setOverlayPhase: command("set_overlay_phase", { phase: text, message: optionalText }, answers<null>()),
  setOverlayStyle: command("set_overlay_style", { style: text }, answers<null>()),
  hideDictationOverlay: command("hide_dictation_overlay", none, answers<null>()),
  resetOverlayPosition: command("reset_overlay_position", none, answers<null>()),
  setTrayMenu: command("set_tray_menu", { model: record<TrayModel>("TrayModel") }, answers<null>()),
  // The page has written what it held after "quit-requested": quit now.
  readyToQuit: command("ready_to_quit", none, answers<null>()),
  // Answers whether a notification was shown.
  notifyCategory: command("notify_category", { category: text, title: text, body: text, day: optionalText }, answers<boolean>()),
  beginOutputMute: command("begin_output_mute", none, answers<null>()),
  endOutputMute: command("end_output_mute", none, answers<null>()),
  // speech engine installation
  installWhisperModel: command("install_whisper_model", { backendUrl: text, variant: text, locale: text }, answers<WhisperModelStatus>()),
  prewarmWhisperModel: command("prewarm_whisper_model", none, answers<null>()),
  whisperModelStatus: command("whisper_model_status", none, answers<WhisperModelStatus>()),
  removeWhisperModel: command("remove_whisper_model", none, answers<null>()),
  openWhisperModelManager: command("open_whisper_model_manager", none, answers<null>()),
  // file transcription; both answer the transcript
  transcribeAudioFile: command("transcribe_audio_file", { path: text, jobId: text }, answers<string>()),
  // `audio`: base64 texts of 16-bit mono samples at 24 kHz.
  transcribeDictationPcm: command("transcribe_dictation_pcm", { audio: textList, jobId: text }, answers<string>()),
  // Answers whether the job was found.
  cancelFileTranscription: command("cancel_file_transcription", { jobId: text }, answers<boolean>()),
  // meetings and audio archive
  startMeetingCapture: command("start_meeting_capture", { id: text, keepAudio: flag, source: text }, answers<null>()),
  stopMeetingCapture: command("stop_meeting_capture", none, answers<MeetingRecording>()),
  cancelMeetingCapture: command("cancel_meeting_capture", none, answers<null>()),
  meetingAudioExists: command("meeting_audio_exists", { fileName: text }, answers<boolean>()),
  removeMeetingAudio: command("remove_meeting_audio", { fileName: text }, answers<null>()),
  stageMeetingAudio: command("stage_meeting_audio", { fileName: text }, answers<null>()),
  commitMeetingAudio: command("commit_meeting_audio", { fileName: text }, answers<null>()),
  rollbackMeetingAudio: command("rollback_meeting_audio", { fileName: text }, answers<null>()),
  listStagedMeetingAudio: command("list_staged_meeting_audio", none, answers<string[]>()),
  listMeetingAudio: command("list_meeting_audio", none, answers<string[]>()),
  exportMeetingAudio: command("export_meeting_audio", { fileName: text, destination: text }, answers<null>()),
  // Answers the saved file's name, or null when there was no capture to save.
  saveDictationAudio: command("save_dictation_audio", { id: text }, answers<string | null>()),
  // Answers the names of the files kept; no age keeps them all.
  purgeDictationAudio: command("purge_dictation_audio", { maxAgeSeconds: optionalUint64 }, answers<string[]>()),
  removeDictationAudio: command("remove_dictation_audio", { fileName: text }, answers<null>()),
  // Answers the file's bytes, not JSON.
  readDictationAudio: command("read_dictation_audio", { fileName: text }, answers<Uint8Array>()),
  exportDictationAudio: command("export_dictation_audio", { fileName: text, destination: text }, answers<null>()),
  openCalendarDraft: command("open_calendar_draft", { fileName: text, content: text }, answers<"opened" | "noHandler">()),
  openSoundSettings: command("open_sound_settings", none, answers<"opened" | "noHandler">()),
  // account, secrets and connectors
  storeSession: command("store_session", { session: record<StoredSession>("StoredSession") }, answers<null>()),
  loadSession: command("load_session", none, answers<StoredSession | null>()),
  clearSession: command("clear_session", none, answers<null>()),
  storeSecret: command("store_secret", { key: text, value: text }, answers<null>()),
  // Null when nothing is stored under the key.
  readSecret: command("read_secret", { key: text }, answers<string | null>()),
  deleteSecret: command("delete_secret", { key: text }, answers<null>()),
  connectorStatus: command("connector_status", none, answers<ConnectorStatus>()),
  // The names of the restore safety copies and set-aside stores it could not delete.
  purgeStoreCopies: command("purge_store_copies", none, answers<string[]>()),
} as const;

type Specs = typeof COMMAND_SPECS;
export type CommandKey = keyof Specs;

type ValueOf<K> = K extends ArgKind<infer T, boolean> ? T : never;
type RequiredKeys<S> = { [K in keyof S]: S[K] extends ArgKind<unknown, false> ? K : never }[keyof S];
type OptionalKeys<S> = Exclude<keyof S, RequiredKeys<S>>;
type Flatten<T> = { [K in keyof T]: T[K] };
export type ArgsOf<S> = Flatten<{ -readonly [K in RequiredKeys<S>]: ValueOf<S[K]> } & { -readonly [K in OptionalKeys<S>]?: ValueOf<S[K]> | null }>;

// The arguments and the answer of one command, by its key here.
export type CommandArguments<K extends CommandKey> = ArgsOf<Specs[K]["args"]>;
export type CommandAnswer<K extends CommandKey> = Specs[K]["result"] extends Answer<infer R> ? R : never;

export type CommandFunction<K extends CommandKey> = keyof Specs[K]["args"] extends never
  ? () => Promise<CommandAnswer<K>>
  : (args: CommandArguments<K>) => Promise<CommandAnswer<K>>;

export type NativeCommands = { readonly [K in CommandKey]: CommandFunction<K> };

// Carries one call to the native side by its snake_case name; rejects with a
// NativeError (or, from a test's fake, whatever the fake throws).
export type CommandSender = (command: string, args: CommandArgs) => Promise<unknown>;

// The typed functions over a sender; commands without arguments send {}.
export function createCommands(send: CommandSender): NativeCommands {
  const functions: Record<string, (args?: CommandArgs) => Promise<unknown>> = {};
  for (const [key, spec] of Object.entries(COMMAND_SPECS)) {
    const name = spec.name;
    functions[key] = (args = {}) => send(name, args);
  }
  return Object.freeze(functions) as unknown as NativeCommands;
}

// The commands over the page's bridge to the native side.
export const commands: NativeCommands = createCommands((command, args) => invoke(command, args));
