export { invoke, invokePlugin, type CommandArgs } from "./invoke";
export { NativeError, isAppErrorRecord, toNativeError, type AppErrorRecord } from "./app-error";
export { installBridge, type Bridge } from "./bridge";
export { ipcBridge, IPC_ORIGIN } from "./ipc";
export {
  emit,
  emitTo,
  listen,
  once,
  unlisten,
  type EventHandler,
  type NativeEventName,
  type NativeEventPayloads,
  type ShellEvent,
  type UnlistenFn,
  type UpdateDownloadEvent,
} from "./events";
export {
  COMMAND_SPECS,
  commands,
  createCommands,
  type CommandAnswer,
  type CommandArguments,
  type CommandFunction,
  type CommandKey,
  type CommandSender,
  type NativeCommands,
} from "./commands";
export type * from "./records";
export { CARET_REST_MS, installCaretRest, shellCaretRestHost, type CaretRestHost } from "./caret-rest";
export { DRAG_REGION_ATTRIBUTE, ShellWindow, getCurrentWindow, installDragRegions, isInsideShell, type PhysicalPosition, type PhysicalSize } from "./window";
export {
  DEEP_LINK_EVENT,
  app,
  autostart,
  deepLink,
  dialog,
  opener,
  path,
  processControl,
  updater,
  type BaseDirectory,
  type DialogFilter,
  type MessageKind,
  type MessageOptions,
  type OpenDialogOptions,
  type SaveDialogOptions,
  type UpdateHandle,
} from "./plugins";
export { Store, type StoreOptions } from "./store";
export { startShell } from "./start";
