// In-memory stand-ins for the shell's store file and the native meeting
// audio folder, for tests of what is built on them.
import type { KeyValueFile, MeetingAudioOperations } from "./store";

// The shell's store file: values in memory, written to "disk" by save().
export class MemoryFile implements KeyValueFile {
  memory = new Map<string, unknown>();
  disk: Record<string, unknown> | null = null;
  saves = 0;
  failNextSave: Error | null = null;
  setKeys: string[] = [];

  constructor(initial?: Record<string, unknown>) {
    if (initial) {
      this.disk = structuredClone(initial);
      for (const [key, value] of Object.entries(initial)) this.memory.set(key, structuredClone(value));
    }
  }
  async get(key: string) {
    return structuredClone(this.memory.get(key));
  }
  async set(key: string, value: unknown) {
    this.setKeys.push(key);
    this.memory.set(key, structuredClone(value));
  }
  async delete(key: string) {
    return this.memory.delete(key);
  }
  async keys() {
    return [...this.memory.keys()];
  }
  async save() {
    if (this.failNextSave) {
      const failure = this.failNextSave;
      this.failNextSave = null;
      throw failure;
    }
    this.saves++;
    this.disk = Object.fromEntries(structuredClone([...this.memory]));
  }
}

// The meeting audio folder of the native side.
export class AudioFolder implements MeetingAudioOperations {
  files = new Set<string>();
  staged = new Set<string>();
  log: string[] = [];
  constructor(...names: string[]) {
    names.forEach((name) => this.files.add(name));
  }
  async exists(name: string) {
    return this.files.has(name);
  }
  async remove(name: string) {
    this.log.push(`remove ${name}`);
    this.files.delete(name);
  }
  async stage(name: string) {
    this.log.push(`stage ${name}`);
    if (!this.files.delete(name)) throw { code: "meetingAudioNotFound", message: name };
    this.staged.add(name);
  }
  async commit(name: string) {
    this.log.push(`commit ${name}`);
    this.staged.delete(name);
  }
  async rollback(name: string) {
    this.log.push(`rollback ${name}`);
    this.staged.delete(name);
    this.files.add(name);
  }
  async listStaged() {
    return [...this.staged];
  }
  async list() {
    return [...this.files];
  }
}
