// Quitting from the tray waits for the page: what it still holds (typing in a
// note) is written first, then the native side is told to go on. The native
// side quits anyway after its time limit.
import { useEffect, useRef } from "react";
import type { NativeCommands } from "../shell";
import type { Journal, NativeEvents } from "../shell/ports";

export function useQuitFlush({ events, native, journal, flush }: { events: NativeEvents; native: NativeCommands; journal: Journal; flush(): Promise<void> }) {
  const flushRef = useRef(flush);
  flushRef.current = flush;
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    events
      .listen("quit-requested", () => {
        void flushRef
          .current()
          .then(() => native.readyToQuit())
          .catch((error: unknown) => journal.error("ready_to_quit", error));
      })
      .then(
        (stop) => (live ? (unlisten = stop) : stop()),
        (error: unknown) => journal.error("quit-requested", error),
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [events, native, journal]);
}
