export { invoke, type CommandArgs } from "./invoke";
export { NativeError, isAppErrorRecord, toNativeError, type AppErrorRecord } from "./app-error";
export { installBridge, type Bridge } from "./bridge";
