import { useCallback, useSyncExternalStore } from "react";

// What the tray reads of the capture controller.
export interface CaptureActivitySource {
  subscribe(listener: () => void): () => void;
  readonly recording: boolean;
  readonly finalizing: boolean;
}

// A meeting is under way from its start until its stop has finished: the
// native tooltip says "réunion en cours" over the same span.
export function meetingUnderWay(source: CaptureActivitySource | null | undefined): boolean {
  return source ? source.recording || source.finalizing : false;
}

export function useMeetingUnderWay(source: CaptureActivitySource | null | undefined): boolean {
  const subscribe = useCallback((listener: () => void) => (source ? source.subscribe(listener) : () => undefined), [source]);
  const read = useCallback(() => meetingUnderWay(source), [source]);
  return useSyncExternalStore(subscribe, read, read);
}
