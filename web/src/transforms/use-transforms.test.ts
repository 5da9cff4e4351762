import { describe, expect, it } from "vitest";
import { type Library, defaultLibrary } from "../library/library";
import { type AiClient, aiTransformCall } from "./use-transforms";

const NOW = Date.parse("2026-03-05T10:00:00.000Z");
const FRESH = { createdAt: "2026-03-05T09:58:00.000Z", activeFile: "src/main.ts", gitBranch: "feature/notes" };
const BLOCK = "file: src/main.ts\nbranch: feature/notes";
const ALLOWED = { developerMode: true, developerContextEnabled: true, developerCloudContextConsent: true };

function library(settings: Partial<Library["settings"]>): Library {
  const base = defaultLibrary();
  return { ...base, settings: { ...base.settings, ...settings }, writingSamples: [{ id: "s1", title: "Mail", text: "Bonjour à tous," }] };
}

function recordingClient() {
  const polished: Array<Parameters<AiClient["polish"]>[0]> = [];
  const client: AiClient = {
    polish: async (request) => {
      polished.push(request);
      return "réécrit";
    },
    translate: async () => "traduit",
  };
  return { client, polished };
}

describe("the transforms' AI call and the editor's context", () => {
  it.each([
    ["allowed, with a fresh snapshot", ALLOWED, async () => FRESH, [BLOCK, "Bonjour à tous,"], 1],
    ["developer mode off", { ...ALLOWED, developerMode: false }, async () => FRESH, ["Bonjour à tous,"], 0],
    ["the bridge off", { ...ALLOWED, developerContextEnabled: false }, async () => FRESH, ["Bonjour à tous,"], 0],
    ["no consent to send it", { ...ALLOWED, developerCloudContextConsent: false }, async () => FRESH, ["Bonjour à tous,"], 0],
    ["a snapshot older than five minutes", ALLOWED, async () => ({ ...FRESH, createdAt: "2026-03-05T09:54:59.000Z" }), ["Bonjour à tous,"], 1],
    ["no snapshot", ALLOWED, async () => null, ["Bonjour à tous,"], 1],
    [
      "an unreadable snapshot",
      ALLOWED,
      async () => {
        throw new Error("unreadable");
      },
      ["Bonjour à tous,"],
      1,
    ],
  ])("%s", async (_name, settings, read, samples, reads) => {
    const { client, polished } = recordingClient();
    let count = 0;
    const call = aiTransformCall(
      () => library(settings),
      () => client,
      {
        read: () => {
          count += 1;
          return read();
        },
        now: () => NOW,
      },
    );
    await expect(call("un texte", "concise", undefined)).resolves.toBe("réécrit");
    expect(polished).toEqual([{ text: "un texte", action: "concise", style: "Clair", writingSamples: samples }]);
    expect(count).toBe(reads);
  });

  it("sends the context with a custom instruction, and never with a translation", async () => {
    const { client, polished } = recordingClient();
    let reads = 0;
    const call = aiTransformCall(
      () => library(ALLOWED),
      () => client,
      {
        read: async () => {
          reads += 1;
          return FRESH;
        },
        now: () => NOW,
      },
    );
    await call("un texte", "custom", "En anglais");
    expect(polished[0]).toMatchObject({ action: "custom", instruction: "En anglais", writingSamples: [BLOCK, "Bonjour à tous,"] });
    await expect(call("un texte", "translate", undefined)).resolves.toBe("traduit");
    expect(reads).toBe(1);
  });
});
