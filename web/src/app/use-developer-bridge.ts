// The editor bridge's status for the developer section.
import { useEffect, useState } from "react";
import type { NativeCommands } from "../shell";
import type { Journal } from "../shell/ports";
import { DEVELOPER_CONTEXT_POLL_MS, type DeveloperBridgeStatus, INACTIVE_BRIDGE, developerBridgeStatus } from "./developer-bridge";

export function useDeveloperBridge({ native, journal, bridgeOn }: { native: NativeCommands; journal: Journal; bridgeOn: boolean }): DeveloperBridgeStatus {
  // The editor bridge, read at once and every 15 s while developer mode and
  // the context switch are both on.
  const [developerBridge, setDeveloperBridge] = useState<DeveloperBridgeStatus>(INACTIVE_BRIDGE);
  useEffect(() => {
    if (!bridgeOn) {
      setDeveloperBridge(INACTIVE_BRIDGE);
      return;
    }
    let live = true;
    const read = () =>
      native.readDeveloperContext().then(
        (snapshot) => live && setDeveloperBridge(developerBridgeStatus(snapshot, Date.now())),
        (error: unknown) => {
          journal.error("read_developer_context", error);
          if (live) setDeveloperBridge(INACTIVE_BRIDGE);
        },
      );
    void read();
    const timer = setInterval(() => void read(), DEVELOPER_CONTEXT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [bridgeOn, native, journal]);

  return developerBridge;
}
