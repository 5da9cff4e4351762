// The backup panel's operations and state, shared by every place that shows it.
import { useState } from "react";
import type { Translate } from "../i18n/translate";
import { errorText } from "../ui/error-text";
import {
  type Backup,
  BackupError,
  type PendingRestore,
  backupOf,
  mergeRestoredLibrary,
  parseBackup,
  readPortableLibrary,
  restoreImpact,
  safetyCopyName,
} from "../library/backup";
import type { Library } from "../library/library";
import type { RootPorts } from "./ports";

const fileName = (path: string) => path.split("/").pop() ?? path;

export function useBackup(deps: {
  ports: Pick<RootPorts, "dialogs" | "native" | "storeFolder">;
  library(): Library;
  commit(next: Library): Promise<void>;
  t: Translate;
  now?: () => Date;
}): Backup {
  const [message, setMessage] = useState("");
  const [pending, setPending] = useState<PendingRestore | null>(null);
  const { ports, t } = deps;
  const now = deps.now ?? (() => new Date());
  const filters = () => [{ name: t("backup.dialog.file"), extensions: ["json"] }];

  return {
    message,
    pending,
    async exportBackup() {
      const chosen = await ports.dialogs.save({ defaultPath: "tovrelin-sauvegarde.json", filters: filters() }).catch((error: unknown) => {
        setMessage(errorText(error, t));
        return null;
      });
      if (chosen === null) return;
      try {
        await ports.native.writeTextFile({ path: chosen, contents: backupOf(deps.library(), now()) });
        setMessage(t("backup.message.saved", { file: fileName(chosen) }));
      } catch (error) {
        setMessage(errorText(error, t));
      }
    },
    async importBackup() {
      let chosen: string | string[] | null;
      try {
        chosen = await ports.dialogs.open({ multiple: false, filters: filters() });
      } catch (error) {
        setMessage(errorText(error, t));
        return;
      }
      if (chosen === null || (Array.isArray(chosen) && chosen.length !== 1)) return;
      const path = Array.isArray(chosen) ? chosen[0]! : chosen;
      try {
        const text = await ports.native.readTextFile({ path });
        const library = readPortableLibrary(parseBackup(text).library);
        setPending({ file: fileName(path), impact: restoreImpact(deps.library()), library });
        setMessage("");
      } catch (error) {
        setMessage(error instanceof BackupError ? t(error.code, error.params) : t("backup.message.invalidFile"));
      }
    },
    async confirmRestore() {
      const restore = pending;
      if (!restore) return;
      try {
        const name = safetyCopyName(now());
        try {
          await ports.native.writeTextFile({ path: `${await ports.storeFolder()}/${name}`, contents: backupOf(deps.library(), now()) });
        } catch (error) {
          setMessage(t("backup.message.fallbackFailed", { detail: errorText(error, t) }));
          return;
        }
        try {
          await deps.commit(mergeRestoredLibrary(deps.library(), restore.library));
          setMessage(t("backup.message.restoredWithFallback", { file: name }));
        } catch (error) {
          setMessage(errorText(error, t));
        }
      } finally {
        setPending(null);
      }
    },
    cancelRestore: () => setPending(null),
  };
}
