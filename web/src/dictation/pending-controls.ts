// Stands in for the dictation controller until it is built: nothing starts or
// records, and every request is journaled so that a trigger that reached it
// can be seen.
import type { Journal } from "../shell/ports";
import type { DictationControls } from "./controls";

export function pendingDictationControls(journal: Journal): DictationControls {
  let voiceCommand = false;
  const unbuilt = (request: string) => () => journal.error(request, "le contrôleur de dictée n’est pas encore construit");
  return {
    toggleDictation: unbuilt("toggleDictation"),
    cancelDictation: unbuilt("cancelDictation"),
    isRecording: () => false,
    toggleInProgress: () => null,
    requestStop: unbuilt("requestStop"),
    requestDiscard: unbuilt("requestDiscard"),
    voiceCommandArmed: () => voiceCommand,
    setVoiceCommand: (armed) => void (voiceCommand = armed),
    setStatus: () => undefined,
    showTranscript: () => undefined,
    offerCommandPreview: () => undefined,
    startDestinationDictation: unbuilt("startDestinationDictation"),
    reinsertLastDictation: unbuilt("reinsertLastDictation"),
    onRecordingChanged: () => () => undefined,
  };
}
