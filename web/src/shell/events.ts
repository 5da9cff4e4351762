import type { AppErrorRecord } from "./app-error";
import { invokePlugin } from "./invoke";
import type { OverlayState, SignalSnapshot } from "./records";

// Every event a page of the program hears, by name, with its payload.
export interface NativeEventPayloads {
  "dictation-state": { state: "recording" | "processing" | "ready" | "error"; message: string };
  "transcription-partial": string;
  "transcription-final": string;
  // Every 250 ms while a dictation or a microphone test captures.
  "dictation-signal": SignalSnapshot;
  // `audio`: base64 text of little-endian 16-bit mono samples at 24 kHz.
  "cloud-audio-chunk": { audio: string; samples: number };
  "global-shortcut": { phase: "pressed" | "activated" | "released"; mode: "toggle" | "hold"; slot: string };
  "mouse-trigger": { phase: "pressed" | "released" };
  "command-escape": null;
  // `value` is left out for a command that has none.
  "tray-command": { command: string; value?: boolean | string };
  // The tray's Quit waits for the page's ready_to_quit (or its time limit).
  "quit-requested": Record<string, never>;
  "overlay-state": OverlayState;
  "output-mute-failed": AppErrorRecord;
  "meeting-capture-failed": AppErrorRecord;
  // A dictation's capture that failed after its start.
  "microphone-capture-failed": AppErrorRecord;
  "file-transcription-progress": { jobId: string; progress: number };
  "whisper-install-progress": { artifact: "runtime" | "model"; receivedBytes: number; totalBytes: number };
  // Sent by the overlay page to the main page.
  "overlay-action": { action: "stop" | "cancel" };
  // The links of the program's scheme that a second launch handed over.
  "deep-link://new-url": string[];
  // A download of the page is written (`path` set) or failed (`path` null).
  "download-finished": { name: string; path: string | null; error?: string };
  // The steps of an update's download, for the handle `rid`.
  "updater://download": UpdateDownloadEvent & { rid: number };
}

export type UpdateDownloadEvent =
  { event: "Started"; data: { contentLength?: number } } | { event: "Progress"; data: { chunkLength: number } } | { event: "Finished" };

export type NativeEventName = keyof NativeEventPayloads;

// One event as a page's handler receives it.
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

const VALID_NAME = /^[A-Za-z0-9\-/:_]+$/;

function checkName(event: string): void {
  if (!VALID_NAME.test(event)) {
    throw new Error("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
}

interface Registration {
  id: number;
  handler: EventHandler;
}

const handlers = new Map<string, Registration[]>();
let nextId = 1;

// Native events are broadcast to every window; each page keeps its own
// handlers by name, so listening needs no round trip.
export async function listen<E extends NativeEventName>(event: E, handler: EventHandler<NativeEventPayloads[E]>): Promise<UnlistenFn> {
  checkName(event);
  const registration: Registration = { id: nextId++, handler: handler as EventHandler };
  handlers.set(event, [...(handlers.get(event) ?? []), registration]);
  return () => unlisten(event, registration.id);
}

export async function once<E extends NativeEventName>(event: E, handler: EventHandler<NativeEventPayloads[E]>): Promise<UnlistenFn> {
  const stop = await listen(event, (received) => {
    stop();
    handler(received);
  });
  return stop;
}

export function unlisten(event: string, id: number): void {
  const remaining = (handlers.get(event) ?? []).filter((r) => r.id !== id);
  if (remaining.length === 0) handlers.delete(event);
  else handlers.set(event, remaining);
}

// Sends an event to every window and native listener.
export async function emit<E extends NativeEventName>(event: E, payload?: NativeEventPayloads[E]): Promise<void> {
  checkName(event);
  await invokePlugin("event", "emit", { event, payload: payload ?? null });
}

// Sends an event to one window only.
export async function emitTo<E extends NativeEventName>(target: string, event: E, payload?: NativeEventPayloads[E]): Promise<void> {
  checkName(event);
  await invokePlugin("event", "emit_to", { target, event, payload: payload ?? null });
}

// Entry point of the native side: runs this page's handlers of the name, one
// after the other; one failing handler does not stop the others.
export function receive(message: { event: string; id: number; payload: unknown }): void {
  for (const registration of handlers.get(message.event) ?? []) {
    try {
      registration.handler({ event: message.event, id: message.id, payload: message.payload });
    } catch (error) {
      console.error(`[shell] handler of ${message.event} failed`, error);
    }
  }
}

// Test hook: forgets every handler.
export function resetListeners(): void {
  handlers.clear();
}
