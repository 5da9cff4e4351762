// What the home page is given: its cover and its dashboard both read it.
import type { HistoryEntry, Library } from "../library/library";
import type { DictationView } from "../dictation/controller-ports";
import type { Settings } from "../library/settings";
import type { DictationReadiness } from "../readiness/model";

export interface HomePageProps {
  library: Library;
  view: DictationView;
  readiness: DictationReadiness;
  readinessMessage: string;
  whisper: { state: string; message?: string } | null;
  whisperSupported: boolean;
  platform: string;
  workspace: { width: number; height: number };
  onToggleDictation(): void;
  onCancelDictation(): void;
  onReinsert(): void;
  onCopy(text: string): void;
  onDeleteEntry(entry: HistoryEntry): void;
  onTranscript(text: string): void;
  onOpenActivity(tab: "history" | "insights"): void;
  onSettings(patch: Partial<Settings>): void;
  onCommandPreview?(choice: "insert" | "cancel"): void;
}
