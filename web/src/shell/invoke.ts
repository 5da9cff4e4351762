import { toNativeError } from "./app-error";
import { activeBridge } from "./bridge";

export type CommandArgs = Record<string, unknown>;

// Calls a native command by its snake_case name with camelCase arguments (or a
// raw byte body). Resolves with the command's JSON result, or a Uint8Array for
// a command that answers bytes; rejects with a NativeError.
export async function invoke<T = unknown>(command: string, args: CommandArgs | Uint8Array = {}): Promise<T> {
  try {
    return (await activeBridge().call(command, args)) as T;
  } catch (rejection) {
    throw toNativeError(rejection);
  }
}

// Calls a command of one of the shell's plug-ins ("plugin:store|load").
export function invokePlugin<T = unknown>(plugin: string, command: string, args: CommandArgs = {}): Promise<T> {
  return invoke<T>(`plugin:${plugin}|${command}`, args);
}
