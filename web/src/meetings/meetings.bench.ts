// @vitest-environment node
// Run with: npx vitest bench --run src/meetings/meetings.bench.ts
// Two hundred hour-long meetings of a thousand segments each: the size of
// what one store call would carry, opening, one save, and a search keystroke.
import { bench, describe } from "vitest";
import { AudioFolder, MemoryFile } from "./fake-store";
import { BENCHMARK_POLICY, hourLongMeeting } from "./meetings-benchmark";
import { storedMeetingRecord } from "./record";
import { meetingsMatching, searchMeetings } from "./search";
import { MeetingStore } from "./store";

const meetings = Array.from({ length: 200 }, (_, n) => hourLongMeeting(n));
const policy = BENCHMARK_POLICY;
const whole = JSON.stringify({ version: 1, meetings: meetings.map(storedMeetingRecord), retentionPolicy: policy });
console.log(
  `one value: ${(whole.length / 1048576).toFixed(1)} MiB (UTF-16 units); largest transcript key: ${(JSON.stringify(storedMeetingRecord(meetings[0]!).segments).length / 1024).toFixed(0)} KiB`,
);

// The shell's store over the bridge: each value set is one call whose body
// is its JSON; the file itself is written on the native side.
class BridgeFile extends MemoryFile {
  largestCall = 0;
  override async set(key: string, value: unknown) {
    this.largestCall = Math.max(this.largestCall, JSON.stringify(value).length);
    this.memory.set(key, value);
  }
  override async save() {}
}
const file = new BridgeFile();
const store = new MeetingStore({ file, audio: new AudioFolder() });
await store.save({ version: 1, meetings, retentionPolicy: policy });
console.log(
  `largest store call: ${(file.largestCall / 1024).toFixed(0)} KiB; index key: ${(JSON.stringify(file.memory.get("meetings")).length / 1024).toFixed(0)} KiB`,
);
let started = performance.now();
meetingsMatching(meetings, "d");
console.log(`first keystroke of the list's filter (folds everything): ${(performance.now() - started).toFixed(0)} ms`);
started = performance.now();
await new MeetingStore({ file, audio: new AudioFolder() }).load();
console.log(`opening once: ${(performance.now() - started).toFixed(0)} ms`);

describe("200 hour-long meetings", () => {
  bench("opening (a fresh store reads every transcript)", async () => {
    await new MeetingStore({ file, audio: new AudioFolder() }).load();
  });
  bench("one save after a rename (unchanged transcripts not sent)", async () => {
    const document = (await store.load())!;
    document.meetings[0] = { ...document.meetings[0]!, title: `${document.meetings[0]!.title}.` };
    await store.save(document);
  });
  bench("search keystroke: every match with its excerpt", () => {
    searchMeetings(meetings, "décisi");
  });
  bench("search keystroke: the list's filter", () => {
    meetingsMatching(meetings, "Réunion 19");
  });
});
