// Timings run by hand in the real webview (see tests/e2e/meetings_benchmark.mjs):
// two hundred hour-long meetings of a thousand segments each in a store file
// of the shell, opened, saved after one rename, and searched key by key.
import { Store, installBridge, ipcBridge, path } from "../shell";
import { AudioFolder, MemoryFile } from "./fake-store";
import { type MeetingRecord, type RetentionPolicy, makeConsent, makeMeetingRecord } from "./record";
import { meetingsMatching } from "./search";
import { type KeyValueFile, MeetingStore, SetAsideMeetings, openMeetings } from "./store";

const WORDS = "bonjour réunion projet budget équipe semaine client livraison question décision planning retard".split(" ");
const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 3, persistentIndicatorShown: true });
export const BENCHMARK_POLICY: RetentionPolicy = { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 };

export function hourLongMeeting(n: number): MeetingRecord {
  const participants = [0, 1, 2].map((k) => ({ id: crypto.randomUUID(), label: `Intervenant ${k + 1}`, displayName: null, isLocalUser: k === 0 }));
  const segments = Array.from({ length: 1000 }, (_, i) => ({
    id: crypto.randomUUID(),
    speakerID: participants[i % 3]!.id,
    startSeconds: i * 3.6 + 0.123,
    endSeconds: i * 3.6 + 3.2,
    text: `${Array.from({ length: 9 }, (_, k) => WORDS[(i * 7 + k * 3 + n) % WORDS.length]).join(" ")}.`,
    confidence: null,
  }));
  return makeMeetingRecord({
    id: crypto.randomUUID(),
    title: `Réunion ${n}`,
    startedAt: "2026-03-10T09:00:00Z",
    endedAt: "2026-03-10T10:00:00Z",
    source: "microphoneAndSystemAudio",
    consent,
    participants,
    segments,
  });
}

// The values of meetings.json as the store writes them, for a file made
// before the program starts.
export async function benchmarkStoreValues(count = 200): Promise<Record<string, unknown>> {
  const file = new MemoryFile();
  const store = new MeetingStore({ file, audio: new AudioFolder() });
  await store.save({ version: 1, meetings: Array.from({ length: count }, (_, n) => hourLongMeeting(n)), retentionPolicy: BENCHMARK_POLICY });
  return file.disk!;
}

// The native audio folder, empty: the benchmark's meetings keep no audio.
const noAudio = new AudioFolder();

export interface MeetingsBenchmarkResult {
  // Of which the shell's reading of the file, before any value is asked for.
  fileMs: number;
  // The list, then the transcripts read after it.
  openMs: number;
  transcriptsMs: number;
  renameSaveMs: number;
  firstKeyMs: number;
  keyMs: number[];
}

// A store file of the data folder's `Halvenor` folder that the program has
// not opened in this run, through the page's bridge.
export function openHalvenorFile(name: string): () => Promise<KeyValueFile> {
  return async () => {
    installBridge(ipcBridge());
    return Store.load(await path.join(await path.appDataDir(), "Halvenor", name), { autoSave: false });
  };
}

export async function runMeetingsBenchmark(open: () => Promise<KeyValueFile>, now: () => number): Promise<MeetingsBenchmarkResult> {
  let started = now();
  const file = await open();
  const fileMs = now() - started;
  const store = new MeetingStore({ file, audio: noAudio });
  const { document } = await openMeetings(store, new SetAsideMeetings(new MemoryFile()));
  const openMs = now() - started;
  // The page reads the transcripts once the list shows.
  await store.load();
  const transcriptsMs = now() - started;

  const meeting = document.meetings[document.meetings.length - 1]!;
  started = now();
  await store.renameSpeaker(meeting.id, meeting.participants[1]!.id, "Jeanne");
  const renameSaveMs = now() - started;

  const meetings = (await store.loadOrEmpty()).meetings;
  const query = "livraison";
  started = now();
  meetingsMatching(meetings, query.slice(0, 1));
  const firstKeyMs = now() - started;
  const keyMs: number[] = [];
  for (let length = 2; length <= query.length; length++) {
    started = now();
    meetingsMatching(meetings, query.slice(0, length));
    keyMs.push(now() - started);
  }
  return { fileMs, openMs, transcriptsMs, renameSaveMs, firstKeyMs, keyMs };
}
