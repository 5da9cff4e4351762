import { invokePlugin } from "./invoke";

export interface StoreOptions {
  // The values of a store whose file does not exist yet.
  defaults?: Record<string, unknown>;
  // Off by default: changes reach the file only through save().
  autoSave?: boolean;
}

// A JSON store file kept by the shell; a file that does not exist yet starts
// with the defaults. The path is absolute inside the data
// folder, or relative to it.
export class Store {
  private constructor(
    readonly path: string,
    private readonly rid: number,
  ) {}

  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = await invokePlugin<number>("store", "load", {
      path,
      options: { defaults: options.defaults ?? {}, autoSave: options.autoSave ?? false },
    });
    return new Store(path, rid);
  }

  // The store already open for that path, or null.
  static async get(path: string): Promise<Store | null> {
    const rid = await invokePlugin<number | null>("store", "get_store", { path });
    return rid === null ? null : new Store(path, rid);
  }

  private call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invokePlugin<T>("store", command, { rid: this.rid, ...args });
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await this.call<[unknown, boolean]>("get", { key });
    return exists ? (value as T) : undefined;
  }
  set(key: string, value: unknown): Promise<void> {
    return this.call("set", { key, value });
  }
  has(key: string): Promise<boolean> {
    return this.call("has", { key });
  }
  delete(key: string): Promise<boolean> {
    return this.call("delete", { key });
  }
  clear(): Promise<void> {
    return this.call("clear");
  }
  reset(): Promise<void> {
    return this.call("reset");
  }
  keys(): Promise<string[]> {
    return this.call("keys");
  }
  values<T = unknown>(): Promise<T[]> {
    return this.call("values");
  }
  entries<T = unknown>(): Promise<Array<[string, T]>> {
    return this.call("entries");
  }
  length(): Promise<number> {
    return this.call("length");
  }
  // Writes the file atomically (temporary file, flush to disk, rename).
  save(): Promise<void> {
    return this.call("save");
  }
  // Replaces the values in memory with the file's.
  reload(): Promise<void> {
    return this.call("reload");
  }
}
