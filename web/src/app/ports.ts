// What the root needs from the native side: the shell's small ports plus the
// store files and the account's services. The adapter maps them onto the
// page-side shell, tests give fakes.
import type { CaptureActivitySource } from "../meetings/use-capture-activity";
import type { MeetingsOpener } from "../meetings/use-meetings";
import type { NativeCommands } from "../shell";
import type { DialogPort, Journal, NativeEvents, WindowControlsPort } from "../shell/ports";
import type { LibraryFile } from "../library/library-store";
import type { SessionVault } from "../library/library-load";
import type { Fetcher } from "../account/backend-client";
import type { DeepLinkSource } from "../account/deep-links";
import type { SecretVault } from "../account/secret-vault";
import type { MetricFile } from "../metrics/store";
import type { UpdaterPort } from "../updates/update-flow";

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
  // Opens the meetings store files; none: the meetings stay unavailable.
  meetings?: MeetingsOpener;
  // Opens the product event journal's file; none: no metrics for the run.
  metrics?: () => Promise<MetricFile>;
  // The shell's updater and restart; none: the update buttons stay disabled.
  updater?: UpdaterPort;
}
