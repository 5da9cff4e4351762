import { toNativeError } from "./app-error";
import { activeBridge } from "./bridge";

export type CommandArgs = Record<string, unknown>;

// Calls a native command by its snake_case name with camelCase arguments.
// Resolves with the command's JSON result; rejects with a NativeError.
export async function invoke<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  try {
    return (await activeBridge().call(command, args)) as T;
  } catch (rejection) {
    throw toNativeError(rejection);
  }
}
