// Connects the trigger handlers and the signal watch to the native events
// and to the controller's recording state, for as long as the main page
// lives.
import type { DictationControls } from "../dictation/controls";
import { type SignalWatchBinding, subscribeSignal } from "../dictation/signal-binding";
import type { TriggerHandlers } from "./trigger-handlers";

export interface TriggerEvents {
  // Resolves once the listener is registered.
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export interface TriggerBindingParts {
  events: TriggerEvents;
  handlers: TriggerHandlers;
  signal: SignalWatchBinding;
  controls: DictationControls;
  onListenFailed(event: string, error: unknown): void;
}

// Answers the operation that detaches everything again.
export function bindTriggers({ events, handlers, signal, controls, onListenFailed }: TriggerBindingParts): () => void {
  let live = true;
  const stops: Array<() => void> = [];
  const attach = (event: string, registration: Promise<() => void>) =>
    void registration.then(
      (stop) => (live ? stops.push(stop) : stop()),
      (error: unknown) => onListenFailed(event, error),
    );
  attach(
    "global-shortcut",
    events.listen("global-shortcut", (p) => handlers.handleGlobalShortcut(p)),
  );
  attach(
    "mouse-trigger",
    events.listen("mouse-trigger", (p) => handlers.handleMouseTrigger(p)),
  );
  attach(
    "command-escape",
    events.listen("command-escape", () => handlers.handleCommandEscape()),
  );
  attach(
    "overlay-action",
    events.listen("overlay-action", (p) => handlers.handleOverlayAction(p)),
  );
  attach(
    "dictation-signal",
    subscribeSignal(events, (snapshot) => signal.handleSnapshot(snapshot)),
  );
  const unsubscribe = controls.onRecordingChanged((recording) => {
    handlers.recordingChanged(recording);
    signal.recordingChanged(recording);
  });
  return () => {
    live = false;
    unsubscribe();
    for (const stop of stops.splice(0)) stop();
  };
}
