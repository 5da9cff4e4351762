import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { type MeetingRecord, makeConsent, makeMeetingRecord } from "./record";
import { type ExportOperations, csvCell, exportMeeting, exportMeetingAudio, meetingExportFileName, meetingExportText } from "./exports";

const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 1, persistentIndicatorShown: true });
const record = (title = "Point", audio: MeetingRecord["audio"] = { state: "neverRetained" }) =>
  makeMeetingRecord({
    id: "m",
    title,
    startedAt: "2026-03-10T09:00:00Z",
    endedAt: "2026-03-10T10:00:00Z",
    source: "microphone",
    consent,
    audio,
    participants: [{ id: "p", label: "Moi", displayName: "Jeanne", isLocalUser: true }],
    segments: [
      { id: "s1", speakerID: "p", startSeconds: 0, endSeconds: 1.5, text: "=SOMME(A1)", confidence: null },
      { id: "s2", speakerID: null, startSeconds: 1.5, endSeconds: 3.25, text: 'Il a dit "oui", puis non', confidence: null },
    ],
  });
const t = (key: string) => translate(key, "fr", undefined, true);

describe("export texts", () => {
  it("writes csv with guarded, quoted cells and CR LF", () => {
    expect(meetingExportText(record(), "csv")).toBe(
      'start_seconds,end_seconds,speaker,text\r\n0.000,1.500,Jeanne,\'=SOMME(A1)\r\n1.500,3.250,,"Il a dit ""oui"", puis non"\r\n',
    );
  });

  it.each([
    ["=1+1", "'=1+1"],
    ["-", "'-"],
    ["\tx", "'\tx"],
    ["a,b", '"a,b"'],
    ["ligne\nsuite", '"ligne\nsuite"'],
    ["@x,y", '"\'@x,y"'],
    ["plain", "plain"],
  ])("csv cell %j", (value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });

  it("writes txt and json", () => {
    expect(meetingExportText(record(), "txt")).toBe('Point\n2026-03-10T09:00:00Z\n\nJeanne : =SOMME(A1)\nIl a dit "oui", puis non\n');
    const json = meetingExportText(record(), "json");
    expect(json.endsWith("}")).toBe(true);
    const parsed = JSON.parse(json) as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual([
      "id",
      "title",
      "startedAt",
      "endedAt",
      "source",
      "language",
      "speakers",
      "segments",
      "summary",
      "decisions",
      "actionItems",
    ]);
    expect(parsed.segments).toEqual([
      { startSeconds: 0, endSeconds: 1.5, speakerId: "p", speaker: "Jeanne", text: "=SOMME(A1)" },
      { startSeconds: 1.5, endSeconds: 3.25, speakerId: null, speaker: null, text: 'Il a dit "oui", puis non' },
    ]);
    expect(parsed.language).toBeNull();
  });

  it.each([
    ['Revue: a/b? "x"', "Revue a b x 2026-03-10.txt"],
    ["con", "meeting 2026-03-10.txt"],
    ["LPT9", "meeting 2026-03-10.txt"],
    ["...", "meeting 2026-03-10.txt"],
    ["", "meeting 2026-03-10.txt"],
    ["Fin. ", "Fin 2026-03-10.txt"],
    ["x".repeat(100), `${"x".repeat(80)} 2026-03-10.txt`],
  ])("file name for %j", (title, name) => {
    expect(meetingExportFileName(record(title), "txt")).toBe(name);
  });
});

describe("saving exports", () => {
  function operations(chosen: string | null) {
    const calls: unknown[] = [];
    const ops: ExportOperations = {
      chooseSavePath: async (options) => (calls.push(["dialog", options]), chosen),
      chooseOpenPath: async () => null,
      writeTextFile: async (path, contents) => void calls.push(["write", path, contents.length]),
      readTextFile: async () => "",
      exportMeetingAudio: async (fileName, destination) => void calls.push(["audio", fileName, destination]),
    };
    return { ops, calls };
  }

  it("writes nothing when the dialog is cancelled", async () => {
    const { ops, calls } = operations(null);
    await expect(exportMeeting(record(), "csv", t, ops)).resolves.toBeNull();
    expect(calls).toEqual([["dialog", { defaultPath: "Point 2026-03-10.csv", filterName: "Texte", extensions: ["csv"] }]]);
  });

  it("answers the chosen file's name", async () => {
    const { ops, calls } = operations("/home/u/Documents/point.txt");
    await expect(exportMeeting(record(), "txt", t, ops)).resolves.toBe("point.txt");
    expect(calls[1]).toEqual(["write", "/home/u/Documents/point.txt", meetingExportText(record(), "txt").length]);
  });

  it("exports audio only when it is kept", async () => {
    const none = operations("/tmp/a.wav");
    await expect(exportMeetingAudio(record(), t, none.ops)).resolves.toBeNull();
    expect(none.calls).toEqual([]);
    const kept = operations("/tmp/a.wav");
    await expect(exportMeetingAudio(record("Point", { state: "retained", fileName: "m.wav", byteCount: 1, expiresAt: null }), t, kept.ops)).resolves.toBe(
      "a.wav",
    );
    expect(kept.calls[1]).toEqual(["audio", "m.wav", "/tmp/a.wav"]);
  });
});
