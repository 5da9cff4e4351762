// What the privacy tab's buttons do: the processing log export and the purge
// of this device's local data.
import type { Translate } from "../i18n/translate";
import { type Library, purgeLocalLibrary } from "../library/library";
import { errorText } from "../ui/error-text";

export const USAGE_JOURNAL_FILE = "tovrelin-usage.json";

// The product metric store's side; absent until that store exists here.
export interface UsageJournalSource {
  installationId(): Promise<string>;
  events(): Promise<unknown[]>;
  clearEvents(): Promise<void>;
}

export interface PrivacyActionDeps {
  t: Translate;
  notice(text: string): void;
  journal: { error(context: string, failure: unknown): void };
  save(options: { defaultPath: string; filters: Array<{ name: string; extensions: string[] }> }): Promise<string | null>;
  writeTextFile(path: string, contents: string): Promise<void>;
  confirm(message: string): Promise<boolean>;
  library(): Library;
  // Stores the library without recording changes for sync.
  commitWithoutSync(library: Library): Promise<void>;
  purgeDictationAudio(): Promise<unknown>;
  // The names of the copies that stayed.
  purgeStoreCopies(): Promise<string[]>;
  clearTranscript(): void;
  usage?: UsageJournalSource;
}

export async function exportUsageJournal(deps: PrivacyActionDeps): Promise<void> {
  const { t } = deps;
  const path = await deps.save({ defaultPath: USAGE_JOURNAL_FILE, filters: [{ name: "JSON", extensions: ["json"] }] }).catch((error: unknown) => {
    deps.notice(errorText(error, t));
    return null;
  });
  if (path === null) return;
  try {
    const installationId = deps.usage ? await deps.usage.installationId() : "";
    const events = deps.usage ? await deps.usage.events() : [];
    await deps.writeTextFile(path, JSON.stringify({ installationId, events }, null, 2));
    deps.notice(t("settings.metrics.processingLog"));
  } catch (error) {
    deps.notice(errorText(error, t));
  }
}

// Every step runs and is awaited; what failed is said instead of the
// success text. Meetings keep their own retention.
export async function purgeLocalData(deps: PrivacyActionDeps): Promise<void> {
  const { t } = deps;
  if (!(await deps.confirm(t("settings.data.purge.confirm")).catch(() => false))) return;
  const failures: string[] = [];
  const step = async (action: () => Promise<unknown>) => {
    try {
      await action();
    } catch (error) {
      failures.push(errorText(error, t));
    }
  };
  await step(() => deps.commitWithoutSync(purgeLocalLibrary(deps.library())));
  await step(() => deps.purgeDictationAudio());
  await step(async () => {
    const kept = await deps.purgeStoreCopies();
    if (kept.length > 0) failures.push(kept.join(", "));
  });
  if (deps.usage) {
    try {
      await deps.usage.clearEvents();
    } catch (error) {
      deps.journal.error("Mesures d’activation non effacées", error);
    }
  }
  deps.clearTranscript();
  deps.notice(failures.length === 0 ? t("settings.data.purge.done") : t("settings.data.purge.partial", { detail: failures.join(" ; ") }));
}
