// What the cloud speech client takes and gives: the web service, the native
// capture and its audio events, the dictation's words and the page's callbacks.
import type { FocusedApplication, NativeCommands } from "../shell";
import type { CloudRequestInit } from "./cloud-speech-rules";
import type { SocketOpener } from "./cloud-speech-socket";

export interface CloudSpeechOptions {
  // The web service's client: bearer authentication, JSON answer, failures thrown.
  request(path: string, init: CloudRequestInit): Promise<unknown>;
  // The capture on the native side, through the shell's typed commands.
  native: Pick<NativeCommands, "startCloudDictation" | "stopCloudDictation">;
  listen(event: "cloud-audio-chunk", handler: (payload: unknown) => void): Promise<() => void>;
  language: string;
  vocabulary: readonly string[];
  starredVocabulary: readonly string[];
  workspaceId?: string | null;
  onPartial(text: string): void;
  onSessionLimit(): void;
  onConnectionLost(): void;
  // Told once, at the first chunk that the full buffers had to drop.
  onAudioDropped?(): void;
  transcribeLocally?(chunks: string[]): Promise<string>;
  openSocket?: SocketOpener;
  uuid?(): string;
}

export interface CloudStopResult {
  text: string;
  usedLocalFallback: boolean;
  // Some of the dictation's audio never reached a transcription.
  incomplete: boolean;
}

export interface CloudSpeechHandle {
  readonly context: FocusedApplication | null;
  readonly usedLocalFallback: boolean;
  stop(): Promise<CloudStopResult>;
  cancel(): Promise<void>;
}
