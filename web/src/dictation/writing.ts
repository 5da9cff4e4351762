// The dictation's writing operations over the signed-in account's web-service
// client. Nothing is sent when the workspace forbids cloud services or nobody
// is signed in; the refusal carries the text the user is shown.
import type { WritingService } from "./controller-ports";

export interface WritingClient {
  polish(request: { text: string; action: string; style?: string; instruction?: string; writingSamples?: string[] }): Promise<string>;
  translate(text: string, language: string): Promise<string>;
}

export interface WritingGate {
  client(): WritingClient | null;
  signedIn(): boolean;
  allowsCloud(): boolean;
}

export function writingService(gate: WritingGate): WritingService {
  const open = (): WritingClient => {
    if (!gate.allowsCloud()) throw { code: "cloud", messageCode: "settings.asr.cloudBlocked" };
    const client = gate.client();
    if (!client || !gate.signedIn()) throw { code: "cloud", messageCode: "error.account.signInRequired" };
    return client;
  };
  return {
    translate: async (text, language) => open().translate(text, language),
    polish: async ({ action, text, style, instruction, writingSamples }) =>
      open().polish({ action, text, style, ...(instruction ? { instruction } : {}), ...(writingSamples ? { writingSamples } : {}) }),
  };
}
