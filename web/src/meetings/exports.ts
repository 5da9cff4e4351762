// One meeting written out as text, JSON or CSV through a save dialog, or its
// kept audio copied out of the meeting audio folder.
import { commands, dialog } from "../shell";
import type { Translate } from "../i18n/translate";
import { type MeetingRecord, findParticipant, participantDisplayName, plainTranscript } from "./record";

export type ExportFormat = "txt" | "json" | "csv";
export const EXPORT_FORMATS: readonly ExportFormat[] = ["txt", "json", "csv"];

const TITLE_LIMIT = 80;

export interface ExportOperations {
  chooseSavePath(options: { defaultPath: string; filterName: string; extensions: string[] }): Promise<string | null>;
  chooseOpenPath(options: { filterName: string; extensions: string[] }): Promise<string | null>;
  writeTextFile(path: string, contents: string): Promise<void>;
  readTextFile(path: string): Promise<string>;
  exportMeetingAudio(fileName: string, destination: string): Promise<void>;
}

export const nativeExportOperations: ExportOperations = {
  chooseSavePath: ({ defaultPath, filterName, extensions }) => dialog.save({ defaultPath, filters: [{ name: filterName, extensions }] }),
  chooseOpenPath: async ({ filterName, extensions }) => {
    const chosen = await dialog.open({ multiple: false, directory: false, filters: [{ name: filterName, extensions }] });
    return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
  },
  writeTextFile: async (path, contents) => void (await commands.writeTextFile({ path, contents })),
  readTextFile: (path) => commands.readTextFile({ path }),
  exportMeetingAudio: async (fileName, destination) => void (await commands.exportMeetingAudio({ fileName, destination })),
};

function speakerName(record: MeetingRecord, id: string | null): string | null {
  const participant = findParticipant(record, id);
  return participant ? participantDisplayName(participant) : null;
}

// A cell a spreadsheet would read as a formula gets a leading quote mark.
export function csvCell(value: string): string {
  const guarded = /^[=+\-@\t\r]/.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(guarded) ? `"${guarded.replace(/"/g, '""')}"` : guarded;
}

export function meetingExportText(record: MeetingRecord, format: ExportFormat): string {
  switch (format) {
    case "txt":
      return `${record.title}\n${record.startedAt}\n\n${plainTranscript(record)}\n`;
    case "json":
      return JSON.stringify(
        {
          id: record.id,
          title: record.title,
          startedAt: record.startedAt,
          endedAt: record.endedAt,
          source: record.source,
          language: record.language,
          speakers: record.participants.map((p) => ({ id: p.id, name: participantDisplayName(p), isLocalUser: p.isLocalUser })),
          segments: record.segments.map((s) => ({
            startSeconds: s.startSeconds,
            endSeconds: s.endSeconds,
            speakerId: s.speakerID,
            speaker: speakerName(record, s.speakerID),
            text: s.text,
          })),
          summary: record.summary && {
            origin: record.summary.origin,
            generatedAt: record.summary.generatedAt,
            overview: record.summary.overview,
            keyPoints: record.summary.keyPoints,
          },
          decisions: record.decisions.map((d) => ({ text: d.text, decidedBy: speakerName(record, d.decidedBySpeakerID), atSeconds: d.atSeconds })),
          actionItems: record.actionItems.map((a) => ({
            text: a.text,
            assignee: speakerName(record, a.assigneeSpeakerID),
            dueDate: a.dueDate,
            isDone: a.isDone,
          })),
        },
        null,
        2,
      );
    case "csv": {
      const lines = ["start_seconds,end_seconds,speaker,text"];
      for (const s of record.segments)
        lines.push([s.startSeconds.toFixed(3), s.endSeconds.toFixed(3), csvCell(speakerName(record, s.speakerID) ?? ""), csvCell(s.text)].join(","));
      return `${lines.join("\r\n")}\r\n`;
    }
  }
}

const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

export function meetingExportFileName(record: MeetingRecord, extension: string): string {
  const date = record.startedAt.slice(0, 10);
  let base = record.title
    // eslint-disable-next-line no-control-regex -- control characters cannot be in a file name
    .replace(/[<>:"/\\|?*\u0000-\u001f]/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, TITLE_LIMIT)
    .replace(/[. ]+$/, "");
  if (base === "" || DEVICE_NAME.test(base)) base = "meeting";
  return `${base} ${date}.${extension}`;
}

const lastComponent = (path: string) => path.split(/[/\\]/).pop() ?? path;

export async function exportMeeting(
  record: MeetingRecord,
  format: ExportFormat,
  t: Translate,
  operations: ExportOperations = nativeExportOperations,
): Promise<string | null> {
  const chosen = await operations.chooseSavePath({
    defaultPath: meetingExportFileName(record, format),
    filterName: t("file.dialog.text"),
    extensions: [format],
  });
  if (chosen === null) return null;
  await operations.writeTextFile(chosen, meetingExportText(record, format));
  return lastComponent(chosen);
}

export async function exportMeetingAudio(record: MeetingRecord, t: Translate, operations: ExportOperations = nativeExportOperations): Promise<string | null> {
  if (record.audio.state !== "retained") return null;
  const chosen = await operations.chooseSavePath({
    defaultPath: meetingExportFileName(record, "wav"),
    filterName: t("history.dialog.audio"),
    extensions: ["wav"],
  });
  if (chosen === null) return null;
  await operations.exportMeetingAudio(record.audio.fileName, chosen);
  return lastComponent(chosen);
}
