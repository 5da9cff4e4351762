import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { translate } from "../i18n/translate";
import type { MeetingRecording } from "../shell";
import type { NativeEvents } from "../shell/ports";
import { AudioFolder, MemoryFile } from "./fake-store";
import { type MeetingRecord, makeConsent, makeMeetingRecord } from "./record";
import { MeetingStore, SetAsideMeetings } from "./store";
import { useMeetings } from "./use-meetings";

const wrapper = ({ children }: { children: ReactNode }) => (
  <LanguageProvider setting="fr" linuxHost>
    {children}
  </LanguageProvider>
);
const t = (key: string) => translate(key, "fr", undefined, true);
const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 2, persistentIndicatorShown: true });
const meeting = (id: string, title: string, overrides: Partial<Parameters<typeof makeMeetingRecord>[0]> = {}): MeetingRecord =>
  makeMeetingRecord({ id, title, startedAt: "2026-03-10T09:00:00Z", endedAt: "2026-03-10T10:00:00Z", source: "microphone", consent, ...overrides });

describe("the meetings page's store actions", () => {
  const events: NativeEvents = { listen: async () => () => undefined };

  async function opened(meetings: MeetingRecord[], commands?: Parameters<typeof useMeetings>[0]["captureCommands"]) {
    const file = new MemoryFile();
    const audio = new AudioFolder("a.wav");
    const store = new MeetingStore({ file, audio });
    await store.save({ version: 1, meetings, retentionPolicy: { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: null } });
    const opener = { open: async () => ({ store, aside: new SetAsideMeetings(new MemoryFile()) }) };
    const tRef = { current: t };
    const hook = renderHook(() => useMeetings({ opener, events, tRef, captureCommands: commands }), { wrapper });
    await waitFor(() => expect(hook.result.current.opened).toBe(true));
    return { hook, file, audio };
  }

  it("shows the list before the transcripts, then the transcripts; a transcript that does not read leaves the store unavailable", async () => {
    const said = {
      participants: [{ id: "p", label: "Moi", displayName: null, isLocalUser: true }],
      segments: [{ id: "s", speakerID: "p", startSeconds: 0, endSeconds: 1, text: "Bonjour", confidence: null }],
    };
    const file = new MemoryFile();
    await new MeetingStore({ file, audio: new AudioFolder() }).save({
      version: 1,
      meetings: [meeting("a", "Point", said), meeting("b", "Revue", said)],
      retentionPolicy: { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: null },
    });
    const get = file.get.bind(file);
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    file.get = async (key: string) => (key.startsWith("transcript:") && (await held), get(key));
    const store = new MeetingStore({ file, audio: new AudioFolder() });
    const opener = { open: async () => ({ store, aside: new SetAsideMeetings(new MemoryFile()) }) };
    const tRef = { current: t };
    const hook = renderHook(() => useMeetings({ opener, events, tRef }), { wrapper });
    await waitFor(() => expect(hook.result.current.opened).toBe(true));
    expect(hook.result.current.meetings.map((m) => [m.title, m.segments.length])).toEqual([
      ["Point", 0],
      ["Revue", 0],
    ]);
    release();
    await waitFor(() => expect(hook.result.current.meetings.map((m) => m.segments.map((segment) => segment.text))).toEqual([["Bonjour"], ["Bonjour"]]));

    await file.set("transcript:b", [{ id: "s" }]);
    const again = { open: async () => ({ store: new MeetingStore({ file, audio: new AudioFolder() }), aside: new SetAsideMeetings(new MemoryFile()) }) };
    const reopened = renderHook(() => useMeetings({ opener: again, events, tRef }), { wrapper });
    await waitFor(() => expect(reopened.result.current.unavailable).toBe(true));
    expect(reopened.result.current.meetings).toEqual([]);
    expect(reopened.result.current.message).not.toBeNull();
  });

  it("removes every ended meeting right after choosing 0 days, keeping the one in progress", async () => {
    const { hook } = await opened([meeting("a", "Fini"), meeting("b", "En cours", { endedAt: null })]);
    await act(() => hook.result.current.changeRetention({ transcriptRetentionDays: 0, keepAudio: true, audioRetentionDays: null }));
    expect(hook.result.current.meetings.map((m) => m.id)).toEqual(["b"]);
    expect(hook.result.current.message).toBe("Politique de conservation enregistrée.");
  });

  it.each([
    ["the reload works: the first error, and the stored policy shown", false, "disque plein"],
    ["the reload fails too: both errors", true, "disque plein illisible"],
  ])("a failed policy save reloads the document; %s", async (_name, reloadFails, shown) => {
    const { hook, file } = await opened([meeting("a", "Fini")]);
    const save = file.save.bind(file);
    file.save = async () => {
      file.save = save;
      if (reloadFails)
        file.get = async () => {
          throw new Error("illisible");
        };
      throw new Error("disque plein");
    };
    await act(() => hook.result.current.changeRetention({ transcriptRetentionDays: 0, keepAudio: true, audioRetentionDays: null }));
    expect(hook.result.current.message).toBe(shown);
    expect(hook.result.current.meetings.map((m) => m.id)).toEqual(["a"]);
    expect(hook.result.current.retentionPolicy.transcriptRetentionDays).toBeNull();
  });

  it("refuses audio deletion and policy changes while a meeting is finalising", async () => {
    let finishStop: (recording: MeetingRecording) => void = () => undefined;
    const commands = {
      start: async () => null,
      stop: () => new Promise<MeetingRecording>((resolve) => (finishStop = resolve)),
      cancel: async () => null,
    };
    const kept = meeting("a", "Gardé", { audio: { state: "retained", fileName: "a.wav", byteCount: 44, expiresAt: null } });
    const { hook, audio } = await opened([kept], commands);
    await act(() => hook.result.current.start({ title: "x", source: "microphone", consent: consent as never }));
    let stopping: Promise<void> = Promise.resolve();
    act(() => {
      stopping = hook.result.current.stop();
    });
    await waitFor(() => expect(hook.result.current.finalizing).toBe(true));
    await act(() => hook.result.current.deleteAudio(kept));
    expect(hook.result.current.message).toBe("Une réunion est en cours d’enregistrement.");
    await act(() => hook.result.current.changeRetention({ transcriptRetentionDays: 0, keepAudio: false, audioRetentionDays: null }));
    expect(hook.result.current.message).toBe("Une réunion est en cours d’enregistrement.");
    finishStop({ id: "x", startedMs: 0, endedMs: 1000, byteCount: 44, audioFileName: null, segments: [], speakers: [] });
    await act(() => stopping);
    expect(audio.files.has("a.wav")).toBe(true);
    // The stop reloaded the list: the new meeting joined the untouched one.
    expect(hook.result.current.meetings.map((m) => [m.title, m.audio.state])).toEqual([
      ["Gardé", "retained"],
      ["x", "neverRetained"],
    ]);
  });
});
