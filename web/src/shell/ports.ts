// Small interfaces over the native side that features take: the adapter maps
// them onto the page-side shell, tests give fakes.
import type { NativeEventName, NativeEventPayloads, OpenDialogOptions, SaveDialogOptions } from "./index";

export type Unlisten = () => void;

export interface NativeEvents {
  // Resolves once the listener is registered; rejects when it cannot be.
  listen<E extends NativeEventName>(event: E, handler: (payload: NativeEventPayloads[E]) => void): Promise<Unlisten>;
}

export interface WindowControlsPort {
  // True when the page runs inside the program's window (not a plain browser).
  readonly insideShell: boolean;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  // The toolkit's own widgets (drop-down lists, file choosers) in the page's
  // theme; null follows the desktop's preference again.
  setWidgetTheme?(theme: "dark" | "light" | null): Promise<void>;
}

// The shell's file dialogs: the chosen path or paths, or null when dismissed.
export interface DialogPort {
  open(options: OpenDialogOptions): Promise<string | string[] | null>;
  save(options: SaveDialogOptions): Promise<string | null>;
}

export interface Journal {
  error(context: string, failure: unknown): void;
  // A line of what happened (requests: method, path and status only).
  info?(context: string, line: string): void;
}

// The native side's answer to a command whose feature is not built yet: this
// exact message, with the command's name as detail. Any other "unknown" error
// is a real failure that the user is shown.
export const NOT_AVAILABLE_MESSAGE = "Cette fonction n’est pas encore disponible dans Tovrelin pour Linux.";

export function isNotAvailable(error: unknown, command?: string): boolean {
  if (typeof error !== "object" || error === null) return false;
  const e = error as { code?: unknown; message?: unknown; detail?: unknown };
  return e.code === "unknown" && e.message === NOT_AVAILABLE_MESSAGE && typeof e.detail === "string" && (command === undefined || e.detail === command);
}
