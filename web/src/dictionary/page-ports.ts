// What the dictionary and quick-text pages need from the root.
import type { DialogPort } from "../shell/ports";
import type { Library } from "../library/library";
import type { PendingUndo } from "../library/undo";

export interface LibraryPagePorts {
  library: Library;
  // Applies the change to the newest library and stores it; rejects when the
  // write failed (the root has already said so).
  commit(change: (library: Library) => Library): Promise<void>;
  notice(text: string): void;
  offerUndo(undo: PendingUndo, text: string): void;
  dialogs: DialogPort;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, contents: string): Promise<void>;
  copyText(text: string): Promise<void>;
  uuid(): string;
  now(): Date;
}
