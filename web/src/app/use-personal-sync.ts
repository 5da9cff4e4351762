// The root's personal sync: one engine for the page's life, bound to the
// library's commit, the account's client and the selected workspace's policy,
// with the run that follows start-up and every sign-in.
import { useEffect, useRef, useState } from "react";
import type { BackendClient } from "../account/backend-client";
import type { Translate } from "../i18n/translate";
import { systemLanguageTags } from "../library/languages";
import type { Library } from "../library/library";
import { createPersonalSyncClient } from "../sync/client";
import { PersonalSync } from "../sync/personal-sync";
import type { WorkspacePolicy } from "../team/policy";
import { errorText } from "../ui/error-text";
import type { RootPorts } from "./ports";

export interface PersonalSyncBinding {
  library(): Library;
  commitLibrary(next: Library, withSync?: boolean): Promise<void>;
  client(): BackendClient | null;
  policy(): WorkspacePolicy | null;
  t(): Translate;
  showToast(text: string): void;
  native: Pick<RootPorts["native"], "notifyCategory">;
}

export function usePersonalSyncEngine() {
  const binding = useRef<PersonalSyncBinding | null>(null);
  const [syncing, setSyncing] = useState(false);
  const [engine] = useState(() => {
    const b = () => {
      if (!binding.current) throw new Error("personal sync used before the root bound it");
      return binding.current;
    };
    return new PersonalSync({
      library: () => b().library(),
      write: (next) => b().commitLibrary(next, false),
      client: () => {
        const client = b().client();
        return client ? createPersonalSyncClient(client) : null;
      },
      memberships: async () => {
        const client = b().client();
        if (!client) return [];
        return client.memberships();
      },
      policy: () => b().policy(),
      signedIn: () => b().library().session !== null,
      toast: (text) => b().showToast(text),
      notify: (category, title, body) => {
        if (!b().library().settings.notificationCategoriesEnabled[category]) return;
        b()
          .native.notifyCategory({ category, title, body })
          .catch(() => false);
      },
      t: () => b().t(),
      errorText: (error) => errorText(error, b().t()),
      now: () => new Date().toISOString(),
      uuid: () => crypto.randomUUID(),
      systemLanguages: systemLanguageTags,
      onSyncing: setSyncing,
    });
  });
  return { engine, binding, syncing };
}

// Whenever the signed-in e-mail or the switch changes and both are set, sync
// runs (so after start-up and every sign-in).
export function useAutomaticSync(engine: PersonalSync, email: string | null, enabled: boolean, loaded: boolean) {
  const ranFor = useRef<string | null>(null);
  useEffect(() => {
    if (!loaded || !email || !enabled) {
      ranFor.current = null;
      return;
    }
    if (ranFor.current === email) return;
    ranFor.current = email;
    void engine.setPersonalSyncEnabled(true);
  }, [engine, email, enabled, loaded]);
  return (on: boolean) => {
    if (on) ranFor.current = email;
    return engine.setPersonalSyncEnabled(on);
  };
}
