// What the tone page and its sections share: the page's props, how a section
// changes the library, and the text key of a writing style.
import type { Library } from "../library/library";
import { WRITING_STYLES, WRITING_STYLE_KEYS, type WritingStyle } from "../library/settings";
import type { TargetApplication } from "./tone-model";

export interface TonePageProps {
  library: Library;
  policy: { disableAutoTone: boolean; disableCloudTranscription: boolean };
  target: TargetApplication | null;
  commit(change: (library: Library) => Library): Promise<void>;
  notice(text: string): void;
  uuid(): string;
  onOpenTransforms(): void;
}

// A section's change to the library; a refused commit has already said why.
export type ChangeLibrary = (f: (l: Library) => Library) => void;

export const styleKey = (style: string) => WRITING_STYLE_KEYS[Math.max(0, WRITING_STYLES.indexOf(style as WritingStyle))]!;
