// Binds the engine installation flow to the root component for its life.
import { useEffect, useMemo, useRef, useState } from "react";
import { type WhisperFlowPorts, type WhisperInstallState, WhisperInstallFlow } from "./install-flow";

export function useWhisperInstall(ports: WhisperFlowPorts): { state: WhisperInstallState; flow: WhisperInstallFlow } {
  const portsRef = useRef(ports);
  portsRef.current = ports;
  // The flow reads the latest ports through the ref; it lives as long as the root.
  const flow = useMemo(
    () =>
      new WhisperInstallFlow({
        native: ports.native,
        events: ports.events,
        journal: ports.journal,
        clock: ports.clock,
        settings: () => portsRef.current.settings(),
        recording: () => portsRef.current.recording(),
        t: () => portsRef.current.t(),
        toast: (text) => portsRef.current.toast(text),
        confirm: (text) => portsRef.current.confirm(text),
        browserLanguage: () => portsRef.current.browserLanguage(),
        browserLanguages: () => portsRef.current.browserLanguages(),
        failureMetric: () => portsRef.current.failureMetric?.(),
      }),
    [ports.native, ports.events, ports.journal, ports.clock],
  );
  const [state, setState] = useState<WhisperInstallState>(flow.state);
  useEffect(() => {
    const unsubscribe = flow.subscribe(setState);
    const stop = flow.start();
    return () => {
      unsubscribe();
      stop();
    };
  }, [flow]);
  return { state, flow };
}
