// Puts a finished dictation where it goes: the live text finalised, the
// text inserted or copied, and Enter pressed only once the text is in.
import type { InsertionResult } from "../shell";
import type { Translate } from "../i18n/translate";

export interface DeliveryRequest {
  text: string;
  snippetMarkup: string | null;
  liveActive: boolean;
  autoInsert: boolean;
  restoreClipboard: boolean;
  pressEnter: boolean;
}

export interface Insertion {
  code: string;
  params?: { target: string; process: number };
}

export interface DeliveryResult {
  insertion: Insertion;
  enterSent: boolean;
  enterError: unknown;
}

export interface DeliveryCommands {
  finalizeLiveText(text: string): Promise<unknown>;
  insertText(text: string, restoreClipboard: boolean, snippetMarkup: string | null): Promise<InsertionResult>;
  copyText(text: string): Promise<unknown>;
  pressEnter(): Promise<unknown>;
}

export function insertionOf(result: InsertionResult | null | undefined): Insertion {
  if (!result || typeof result.code !== "string") return { code: "insertionUnavailable" };
  return typeof result.target === "string" && typeof result.processId === "number"
    ? { code: result.code, params: { target: result.target, process: result.processId } }
    : { code: result.code };
}

// Live text is typed key by key, so it holds no control character (a line
// break would be a Return) and no formatting.
// eslint-disable-next-line no-control-regex -- control characters are what it looks for
const CONTROL = /[\u0000-\u001f\u007f]/u;
const writableLive = (request: DeliveryRequest) => request.snippetMarkup === null && !CONTROL.test(request.text);

// Never fails: every failure becomes a code or the Enter error.
export async function deliverDictation(commands: DeliveryCommands, request: DeliveryRequest): Promise<DeliveryResult> {
  const insert = async (): Promise<Insertion> => {
    try {
      return insertionOf(await commands.insertText(request.text, request.restoreClipboard, request.snippetMarkup));
    } catch {
      return { code: "insertionUnavailable" };
    }
  };
  const copy = async (): Promise<Insertion> => {
    try {
      await commands.copyText(request.text);
      return { code: "clipboard" };
    } catch {
      return { code: "clipboardUnavailable" };
    }
  };
  let insertion: Insertion | null = null;
  if (request.liveActive && !writableLive(request)) {
    // The live text would flatten the line breaks and drop the rich
    // formats: it is erased, and the text goes in like any other.
    await commands.finalizeLiveText("").catch(() => undefined);
  } else if (request.liveActive) {
    try {
      await commands.finalizeLiveText(request.text);
      insertion = { code: "inserted" };
    } catch {
      insertion = null;
    }
  }
  insertion ??= request.autoInsert ? await insert() : await copy();

  let enterSent = false;
  let enterError: unknown = null;
  if (request.pressEnter && (insertion.code === "inserted" || insertion.code === "pasted")) {
    try {
      await commands.pressEnter();
      enterSent = true;
    } catch (error) {
      enterError = error;
    }
  }
  return { insertion, enterSent, enterError };
}

// "insertion.result." + code with its params, ending as a sentence.
export function insertionMessage(insertion: Insertion, t: Translate): string {
  const message = t(`insertion.result.${insertion.code}`, insertion.params as Record<string, string | number> | undefined);
  return /[.!?…]$/u.test(message) ? message : `${message}.`;
}
