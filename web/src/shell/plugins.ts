import { listen, type UnlistenFn, type UpdateDownloadEvent } from "./events";
import { invokePlugin } from "./invoke";

// Program identity, as the shell knows it.
export const app = {
  getName: () => invokePlugin<string>("app", "name"),
  getVersion: () => invokePlugin<string>("app", "version"),
  getIdentifier: () => invokePlugin<string>("app", "identifier"),
  // The web service this run talks to (a development run: the stand-in).
  getServiceOrigin: () => invokePlugin<string>("app", "service_origin"),
  // Where chat webhooks live for this run (a development run: the stand-in's sink).
  getWebhookOrigin: () => invokePlugin<string>("app", "webhook_origin"),
};

// Folders the shell resolves for the program ("appData" is the data folder).
export type BaseDirectory = "appData" | "appConfig" | "appCache" | "appLog" | "temp" | "home" | "download" | "document" | "resource";

export const path = {
  resolveDirectory: (directory: BaseDirectory, relative?: string) =>
    invokePlugin<string>("path", "resolve_directory", relative === undefined ? { directory } : { directory, path: relative }),
  appDataDir: () => invokePlugin<string>("path", "resolve_directory", { directory: "appData" }),
  join: (...paths: string[]) => invokePlugin<string>("path", "join", { paths }),
  resolve: (...paths: string[]) => invokePlugin<string>("path", "resolve", { paths }),
  normalize: (value: string) => invokePlugin<string>("path", "normalize", { path: value }),
  dirname: (value: string) => invokePlugin<string>("path", "dirname", { path: value }),
  basename: (value: string, ext?: string) => invokePlugin<string>("path", "basename", ext === undefined ? { path: value } : { path: value, ext }),
  extname: (value: string) => invokePlugin<string>("path", "extname", { path: value }),
  isAbsolute: (value: string) => invokePlugin<boolean>("path", "is_absolute", { path: value }),
};

// Links and files handed to the system's default handlers.
export const opener = {
  openUrl: (url: string) => invokePlugin<void>("opener", "open_url", { url }),
  revealItemInDir: (file: string) => invokePlugin<void>("opener", "reveal_item_in_dir", { path: file }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

// Native file choosers and message boxes; a cancelled chooser answers null.
export const dialog = {
  open: (options: OpenDialogOptions = {}) => invokePlugin<string | string[] | null>("dialog", "open", { options }),
  save: (options: SaveDialogOptions = {}) => invokePlugin<string | null>("dialog", "save", { options }),
  message: (message: string, options: MessageOptions = {}) => invokePlugin<boolean>("dialog", "message", { message, ...options, buttons: "ok" }),
  confirm: (message: string, options: MessageOptions = {}) => invokePlugin<boolean>("dialog", "message", { message, ...options, buttons: "okCancel" }),
};

export const processControl = {
  // Starts the program again in place of this one.
  restart: () => invokePlugin<void>("process", "restart"),
};

// A newer version the updater found; `rid` names it until it is closed.
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string;
  body: string;
}

export const updater = {
  // Null when no newer version is offered.
  check: () => invokePlugin<UpdateHandle | null>("updater", "check"),
  // Downloads, verifies and installs the update, reporting each download step.
  downloadAndInstall: async (handle: UpdateHandle, onEvent: (event: UpdateDownloadEvent) => void, options: { timeout: number }) => {
    const stop = await listen("updater://download", ({ payload }) => {
      if (payload.rid === handle.rid) onEvent(payload);
    });
    try {
      await invokePlugin<null>("updater", "download_and_install", { rid: handle.rid, timeout: options.timeout });
    } finally {
      stop();
    }
  },
  // Lets go of the handle and of what it downloaded.
  close: (handle: UpdateHandle) => invokePlugin<null>("resources", "close", { rid: handle.rid }),
};

export const DEEP_LINK_EVENT = "deep-link://new-url";

export const deepLink = {
  // The links the program was started with, or null.
  getCurrent: () => invokePlugin<string[] | null>("deep-link", "get_current"),
  onOpenUrl: (handler: (urls: string[]) => void): Promise<UnlistenFn> => listen(DEEP_LINK_EVENT, (event) => handler(event.payload)),
};

export const autostart = {
  enable: () => invokePlugin<void>("autostart", "enable"),
  disable: () => invokePlugin<void>("autostart", "disable"),
  isEnabled: () => invokePlugin<boolean>("autostart", "is_enabled"),
};
