// Passes every call to the controller and writes the requests down first: the
// end-to-end tests read what the triggers asked for from the real page.
import type { DictationControls } from "./controls";

export function recordedControls(inner: DictationControls, record: (entry: string) => void): DictationControls {
  const request =
    <A extends unknown[]>(name: string, run: (...args: A) => void) =>
    (...args: A) => {
      record(args.length > 0 ? `${name}:${args.join(",")}` : name);
      run(...args);
    };
  return {
    toggleDictation: request("toggleDictation", () => inner.toggleDictation()),
    cancelDictation: request("cancelDictation", () => inner.cancelDictation()),
    requestStop: request("requestStop", () => inner.requestStop()),
    requestDiscard: request("requestDiscard", () => inner.requestDiscard()),
    startDestinationDictation: request("startDestinationDictation", (d: Parameters<DictationControls["startDestinationDictation"]>[0]) =>
      inner.startDestinationDictation(d),
    ),
    reinsertLastDictation: request("reinsertLastDictation", () => inner.reinsertLastDictation()),
    isRecording: () => inner.isRecording(),
    toggleInProgress: () => inner.toggleInProgress(),
    voiceCommandArmed: () => inner.voiceCommandArmed(),
    setVoiceCommand: (armed) => inner.setVoiceCommand(armed),
    setStatus: (key) => inner.setStatus(key),
    showTranscript: (text) => inner.showTranscript(text),
    offerCommandPreview: (preview) => inner.offerCommandPreview(preview),
    onRecordingChanged: (listener) => inner.onRecordingChanged(listener),
  };
}
