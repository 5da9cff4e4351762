import { describe, expect, it, vi } from "vitest";
import { type WritingClient, type WritingGate, writingService } from "./writing";

function client(): WritingClient & { polish: ReturnType<typeof vi.fn>; translate: ReturnType<typeof vi.fn> } {
  return { polish: vi.fn(async () => "Poli."), translate: vi.fn(async () => "Translated.") };
}

describe("writing service", () => {
  it.each<[string, Partial<WritingGate>, string]>([
    ["a workspace that forbids cloud services", { allowsCloud: () => false }, "settings.asr.cloudBlocked"],
    ["no account client", { client: () => null }, "error.account.signInRequired"],
    ["nobody signed in", { signedIn: () => false }, "error.account.signInRequired"],
  ])("sends nothing with %s", async (_name, change, messageCode) => {
    const c = client();
    const service = writingService({ client: () => c, signedIn: () => true, allowsCloud: () => true, ...change });
    await expect(service.translate("Bonjour", "en")).rejects.toMatchObject({ messageCode });
    await expect(service.polish({ action: "polish", text: "Bonjour", style: "Clair", instruction: null })).rejects.toMatchObject({ messageCode });
    expect(c.polish).not.toHaveBeenCalled();
    expect(c.translate).not.toHaveBeenCalled();
  });

  it("passes the request to the client, leaving out an absent instruction and samples", async () => {
    const c = client();
    const service = writingService({ client: () => c, signedIn: () => true, allowsCloud: () => true });
    expect(await service.translate("Bonjour", "en")).toBe("Translated.");
    expect(c.translate).toHaveBeenCalledWith("Bonjour", "en");
    await service.polish({ action: "polish", text: "Bonjour", style: "Clair", instruction: null });
    await service.polish({ action: "custom", text: "Bonjour", style: "Clair", instruction: "Plus court", writingSamples: ["Exemple."] });
    expect(c.polish.mock.calls).toEqual([
      [{ action: "polish", text: "Bonjour", style: "Clair" }],
      [{ action: "custom", text: "Bonjour", style: "Clair", instruction: "Plus court", writingSamples: ["Exemple."] }],
    ]);
  });
});
