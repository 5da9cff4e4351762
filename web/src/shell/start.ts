import { installBridge } from "./bridge";
import { emit, listen, receive } from "./events";
import { invoke } from "./invoke";
import { ipcBridge } from "./ipc";
import { installDragRegions, isInsideShell } from "./window";

declare global {
  interface Window {
    __tovrelinShell?: {
      receive: typeof receive;
      invoke: typeof invoke;
      listen: typeof listen;
      emit: typeof emit;
    };
  }
}

// Connects the page to the native side: commands over the ipc scheme, native
// events into this page's listeners, and the window's drag regions. Outside
// the program's window it does nothing and returns false. The same functions
// are reachable from outside the bundle (the native side delivers events
// there; end-to-end tests drive the page through them); a page script could
// call the ipc scheme directly anyway, so this adds no reach.
export function startShell(): boolean {
  if (!isInsideShell()) return false;
  installBridge(ipcBridge());
  Object.defineProperty(window, "__tovrelinShell", { value: Object.freeze({ receive, invoke, listen, emit }), configurable: false });
  installDragRegions();
  return true;
}
