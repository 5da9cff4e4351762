// What the root needs from the native side, as small interfaces: the adapter
// maps them onto the page-side shell, tests give fakes.
import type { CaptureActivitySource } from "../meetings/use-capture-activity";
import type { NativeCommands, NativeEventName, NativeEventPayloads, OpenDialogOptions, SaveDialogOptions } from "../shell";
import type { LibraryFile } from "./library-store";
import type { SessionVault } from "./library-load";
import type { Fetcher } from "../account/backend-client";
import type { DeepLinkSource } from "../account/deep-links";
import type { SecretVault } from "../account/secret-vault";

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

// What the account needs of the shell.
export interface AccountPort {
  // The web service of this run, from the native side.
  serviceOrigin(): Promise<string>;
  fetch: Fetcher;
  vault: SecretVault;
  deepLinks: DeepLinkSource;
  // Opens an address in the default browser.
  openUrl(url: string): Promise<void>;
}

export interface RootPorts {
  native: NativeCommands;
  events: NativeEvents;
  window: WindowControlsPort;
  dialogs: DialogPort;
  libraryFile: LibraryFile;
  sessions: SessionVault;
  account: AccountPort;
  // The folder of the store files (safety copies of restores go there).
  storeFolder(): Promise<string>;
  journal: Journal;
  // The meeting capture controller, once the meetings store has made it.
  meetingCapture?: CaptureActivitySource | null;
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
