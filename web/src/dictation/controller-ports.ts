// What the dictation controller needs from the rest of the program, as
// injected operations, so that its rules run with fakes in tests.
import type { CommandPreview } from "./controls";
import type { Library } from "../library/library";
import type { Translate } from "../i18n/translate";
import type { NotificationCategory } from "../library/settings";
import type { FocusedApplication, NativeCommands } from "../shell";
import type { Destination } from "./controls";
import type { DestinationOutcome } from "./destinations";
import type { ToneEvent } from "./tones";
import type { SharedTextResources } from "../dictation-context/resources";
import type { MetricFields, MetricKind } from "../metrics/model";

export type DictationCommands = Pick<
  NativeCommands,
  | "startDictation"
  | "stopDictation"
  | "cancelDictation"
  | "showDictationOverlay"
  | "setOverlayPhase"
  | "updateDictationOverlay"
  | "hideDictationOverlay"
  | "captureFieldContext"
  | "focusedApplication"
  | "beginLiveInsertion"
  | "updateLiveText"
  | "finalizeLiveText"
  | "rollbackLiveText"
  | "insertText"
  | "reinsertText"
  | "copyText"
  | "pressEnter"
  | "setEscapeCancel"
  | "notifyCategory"
  | "saveDictationAudio"
  | "beginOutputMute"
  | "endOutputMute"
  | "readDeveloperContext"
>;

export interface DictationTarget {
  name: string;
  executable: string | null;
  urlHost: string | null;
  fieldKind: string | null;
}

// The selected workspace's rules for dictation; the personal space allows all.
export interface DictationPolicy {
  allowsCloud: boolean;
  allowsContextAwareness: boolean;
  // The reason's translation key when the target may not be dictated into.
  blocks(target: { name: string; executable: string | null; urlHost: string | null }): string | null;
}
export const OPEN_POLICY: DictationPolicy = { allowsCloud: true, allowsContextAwareness: true, blocks: () => null };

// One cloud dictation, as the cloud speech client gives it.
export interface CloudDictationHandle {
  context: FocusedApplication | null;
  // The final text; `local` when the buffered audio was transcribed locally,
  // `incomplete` when some of the audio never reached a transcription.
  stop(): Promise<{ text: string; local: boolean; incomplete?: boolean }>;
  cancel(): Promise<void>;
}
export interface CloudOpenOptions {
  language: string;
  vocabulary: string[];
  starredWords: string[];
  transcribeLocally: boolean;
  onPartial(text: string): void;
  onSessionLimit(): void;
  onConnectionLost(): void;
  onAudioDropped(): void;
}
export interface CloudRoute {
  open(options: CloudOpenOptions): Promise<CloudDictationHandle>;
}

// The senders of the dictation destinations.
export interface DestinationPort {
  send(destination: Destination, text: string): Promise<DestinationOutcome>;
  // Whether a valid chat webhook is saved.
  webhookSaved(): Promise<boolean>;
}

// The web service's writing operations (translation and restyling).
export interface WritingService {
  translate(text: string, language: string): Promise<string>;
  // `writingSamples`: the user's samples and context blocks sent beside a
  // spoken command, within the service's limits.
  polish(request: {
    action: "polish" | "custom" | "generate";
    text: string;
    style: string;
    instruction: string | null;
    writingSamples?: string[] | null;
  }): Promise<string>;
}

export interface Timers {
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

// What the main window shows of the dictation.
export interface DictationView {
  recording: boolean;
  busy: boolean;
  status: string;
  transcript: string;
  elapsed: number;
  // A spoken or shortcut command's answer waiting for the user's choice.
  commandPreview?: CommandPreview | null;
}

export interface ControllerPorts {
  native: DictationCommands;
  library(): Library;
  // Applies a named change to the library and saves it.
  updateLibrary(change: (library: Library) => Library): Promise<void>;
  readiness(): { canStart: boolean; reasonKey: string };
  engineReady(): boolean;
  policy(): DictationPolicy;
  // The selected team workspace's shared dictionary and snippets, if any.
  sharedResources?(): SharedTextResources | null;
  cloud: CloudRoute | null;
  destinations: DestinationPort | null;
  writing: WritingService | null;
  signedIn(): boolean;
  tone(event: ToneEvent, enabled: boolean): void;
  shortcutText(): string;
  systemLanguages(): readonly string[];
  // Monotonic milliseconds.
  now(): number;
  epochNow(): number;
  uuid(): string;
  timers: Timers;
  t: Translate;
  notice(text: string): void;
  view(view: DictationView): void;
  journal(context: string, failure: unknown): void;
  errorText(error: unknown): string;
  lastDictationCheck(state: "ok" | "error", detail: string): void;
  // Records a product event; never fails the caller.
  recordMetric?(kind: MetricKind, fields?: MetricFields, once?: boolean): void;
}

export type { NotificationCategory };

// When a dictation's texts came, for the timing figures of its history entry.
export interface DictationTiming {
  startedAt: number;
  firstResultAt: number | null;
  stopRequestedAt: number | null;
  finalResultAt: number | null;
}

export function timingFigures(timing: DictationTiming | null): { firstResultMilliseconds?: number; finalResultMilliseconds?: number } {
  const figures: { firstResultMilliseconds?: number; finalResultMilliseconds?: number } = {};
  if (!timing) return figures;
  if (timing.firstResultAt !== null && timing.firstResultAt >= timing.startedAt)
    figures.firstResultMilliseconds = Math.round(timing.firstResultAt - timing.startedAt);
  if (timing.stopRequestedAt !== null && timing.finalResultAt !== null && timing.finalResultAt >= timing.stopRequestedAt)
    figures.finalResultMilliseconds = Math.round(timing.finalResultAt - timing.stopRequestedAt);
  return figures;
}
