// What the settings page's account and privacy tabs need from the root: the
// session, the service checks, the processing log and the purge.
import type { RefObject } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { Settings } from "../library/settings";
import type { AccountTabProps } from "../settings/AccountTab";
import type { PrivacyTabProps } from "../settings/PrivacyTab";
import { type UsageJournalSource, exportUsageJournal, purgeLocalData } from "../settings/privacy-actions";
import type { NativeCommands } from "../shell";
import { dialog } from "../shell/plugins";
import type { DialogPort, Journal } from "../shell/ports";
import type { Account } from "./use-account";

export type AccountTabPorts = Omit<AccountTabProps, "settings" | "teamPolicy" | "accountData" | "backup">;
export type PrivacyTabPorts = Pick<PrivacyTabProps, "onPurgeLocalData" | "onExportUsageJournal">;

export interface AccountTabsDeps {
  native: NativeCommands;
  journal: Journal;
  dialogs: DialogPort;
  account: Account;
  openUrl(url: string): Promise<void>;
  libraryRef: RefObject<Library>;
  commitLibrary(next: Library, withSync?: boolean): Promise<void>;
  updateSettings(patch: Partial<Settings>): void;
  showToast(text: string): void;
  clearTranscript(): void;
  tRef: RefObject<Translate>;
  // The system's yes-or-no question (tests answer it themselves).
  confirm?: (message: string) => Promise<boolean>;
  // The product metric store, once it exists.
  usage?: UsageJournalSource;
}

const systemConfirm = (message: string) => dialog.confirm(message, { kind: "warning" });

export function accountTabPorts(deps: AccountTabsDeps): { account: AccountTabPorts; privacy: PrivacyTabPorts } {
  const t = (...args: Parameters<Translate>) => deps.tRef.current(...args);
  const actionDeps = () => ({
    t: deps.tRef.current,
    notice: deps.showToast,
    journal: deps.journal,
    save: (options: { defaultPath: string; filters: Array<{ name: string; extensions: string[] }> }) => deps.dialogs.save(options),
    writeTextFile: async (path: string, contents: string) => void (await deps.native.writeTextFile({ path, contents })),
    confirm: deps.confirm ?? systemConfirm,
    library: () => deps.libraryRef.current,
    commitWithoutSync: (next: Library) => deps.commitLibrary(next, false),
    purgeDictationAudio: () => deps.native.purgeDictationAudio({ maxAgeSeconds: 0 }),
    purgeStoreCopies: () => deps.native.purgeStoreCopies(),
    clearTranscript: deps.clearTranscript,
    usage: deps.usage,
  });
  return {
    account: {
      email: deps.libraryRef.current.session?.email ?? "",
      syncing: false,
      // Turning sync off needs no run; turning it on and syncing now are the
      // sync engine's.
      onSetPersonalSync: (on) => {
        if (on) return;
        const current = deps.libraryRef.current;
        deps.commitLibrary({ ...current, settings: { ...current.settings, personalSyncEnabled: false } }, false).then(
          () => deps.showToast(t("account.toast.syncDisabled")),
          () => undefined,
        );
      },
      onSignOut: () => void deps.account.signOut(),
      siteOrigin: deps.account.serviceOrigin,
      onOpenUrl: (url) => void deps.openUrl(url).catch(() => deps.showToast(t("app.error.openLinkShort"))),
      onCheckConnection: async () => {
        const client = deps.account.client;
        if (!client) throw new Error(t("error.config.backendInvalid"));
        await client.configuration();
        return t("diagnostics.message.connectionOk");
      },
      checkingUpdate: false,
      updateLabel: t("settings.service.checkUpdates"),
    },
    privacy: {
      onPurgeLocalData: () => void purgeLocalData(actionDeps()),
      onExportUsageJournal: () => void exportUsageJournal(actionDeps()),
    },
  };
}
