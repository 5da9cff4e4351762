// The root's update state: both update buttons show `label` and are disabled
// while the flow runs.
import { useCallback, useRef, useState, type RefObject } from "react";
import type { Translate } from "../i18n/translate";
import { checkForUpdates, type UpdaterPort } from "./update-flow";

export interface UpdateFlow {
  checking: boolean;
  label: string;
  run(): void;
}

export function useUpdateFlow({
  updater,
  tRef,
  showToast,
  flushBeforeRestart,
  confirm = (message) => window.confirm(message),
}: {
  updater: UpdaterPort;
  tRef: RefObject<Translate>;
  showToast(text: string): void;
  flushBeforeRestart(): Promise<void>;
  confirm?: (message: string) => boolean;
}): UpdateFlow {
  const [checking, setChecking] = useState(false);
  const [label, setLabel] = useState<string | null>(null);
  const running = useRef(false);
  const deps = useRef({ updater, showToast, flushBeforeRestart, confirm });
  deps.current = { updater, showToast, flushBeforeRestart, confirm };
  const run = useCallback(() => {
    if (running.current) return;
    running.current = true;
    const current = deps.current;
    void checkForUpdates({
      updater: current.updater,
      confirm: (message) => deps.current.confirm(message),
      t: (...args) => tRef.current(...args),
      toast: (text) => deps.current.showToast(text),
      setChecking,
      setLabel,
      flushBeforeRestart: () => deps.current.flushBeforeRestart(),
    }).finally(() => {
      running.current = false;
      setLabel(null);
    });
  }, [tRef]);
  return { checking, label: label ?? tRef.current("action.button.checkUpdates"), run };
}
