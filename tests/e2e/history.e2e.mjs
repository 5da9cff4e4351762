// End to end on the headless desktop, with the reference engine: a dictation
// into the fixture's field becomes an entry on the home screen and in the
// history; its recording plays into the desktop's speaker (the null sink,
// recorded from its monitor), is exported through the real save dialog, and
// deleting the entry removes the recording from the data folder and the
// entry from the stored library.
// Usage: node history.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { FieldApp, busNameOwnerPid, dictate, installReferenceEngine, prepareProgram, speechFile, startProgram, storedHistory, trace, waitForEngine } from "./dictation.mjs";
import { activateProgramWindow, answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const ENGINE_WAIT_MS = 90000;
const program = prepareProgram("history", {
  signedIn: true,
  settings: { shortcutMode: "toggle", dictationAudioRetention: "sevenDays", interfaceLanguage: "en", dictationSoundsEnabled: false },
});
const audioDir = join(program.storeDir, "DictationAudio");

const texts = (session, selector) => session.run("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);

function clickText(session, selector, text) {
  return session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );
}

// The fields of a RIFF/WAVE file's header and the length of its data.
function wavInfo(bytes) {
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") return null;
  const info = {};
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") {
      info.format = bytes.readUInt16LE(at + 8);
      info.channels = bytes.readUInt16LE(at + 10);
      info.rate = bytes.readUInt32LE(at + 12);
      info.bits = bytes.readUInt16LE(at + 22);
    } else if (id === "data") {
      info.dataBytes = Math.min(size, bytes.length - at - 8);
      info.declared = size;
    }
    at += 8 + size + (size % 2);
  }
  return info;
}

// Records the speaker's monitor (16 kHz mono) until stopped; answers the
// loudest sample seen.
function recordSpeaker(env) {
  const monitor = env.TOVRELIN_SPEAKER_MONITOR;
  if (!monitor) throw new Error("TOVRELIN_SPEAKER_MONITOR is not set: run inside scripts/desktop-env");
  const child = spawn("parec", [`--device=${monitor}`, "--raw", "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=50"], { env, stdio: ["ignore", "pipe", "inherit"] });
  const recorder = { bytes: 0, peak: 0 };
  let carry = Buffer.alloc(0);
  child.stdout.on("data", (chunk) => {
    const data = Buffer.concat([carry, chunk]);
    const whole = data.length - (data.length % 2);
    for (let at = 0; at < whole; at += 2) recorder.peak = Math.max(recorder.peak, Math.abs(data.readInt16LE(at)));
    carry = data.subarray(whole);
    recorder.bytes += chunk.length;
  });
  recorder.stop = () => child.kill();
  return recorder;
}

let running = null;
let field = null;
let speaker = null;

async function main() {
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  // The monitor delivers its first chunk seconds after a recording opens.
  speaker = recordSpeaker(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);
  const pid = busNameOwnerPid(program.env, program.busName);

  let entry = null;
  await check("a dictation becomes the newest entry with its recording kept in the data folder", async () => {
    await field.focus("line");
    await field.set("line", "");
    await dictate(session, SENTENCE, program, "toggle");
    [entry] = await waitFor("the entry with its recording", () => storedHistory(program)[0]?.audioFile && storedHistory(program), ENGINE_WAIT_MS);
    if (!/report/i.test(entry.text)) throw new Error(`the entry holds ${JSON.stringify(entry.text)}`);
    await field.waitForText("line", (text) => /report/i.test(text ?? ""), "the transcript in the field");
    if (!existsSync(join(audioDir, entry.audioFile))) throw new Error(`${entry.audioFile} is not in ${readdirSync(audioDir)}`);
  });
  if (entry === null) return;
  const recording = readFileSync(join(audioDir, entry.audioFile));

  await check("the home screen shows the dictation, first among the latest", async () => {
    // The transcript card shows the text until the user goes back to the list.
    await waitFor("the transcript card", async () => (await session.run("return document.querySelector('.home-transcript textarea')?.value ?? null;")) === entry.text);
    await waitFor("the back button", () => clickText(session, ".home-transcript button", "Back"));
    const [first] = await waitFor("the latest dictations", async () => (await texts(session, ".home-recent-text")).length > 0 && texts(session, ".home-recent-text"));
    expectEqual(first, entry.text.trim(), "the first of the latest dictations");
  });

  const row = `.history-row[data-entry="${entry.id}"]`;
  await check("the history lists the entry under today with its play button", async () => {
    await waitFor("the history", () => clickText(session, ".home-recent button.secondary", "See all"));
    await waitFor("the entry's row", async () => (await texts(session, `${row} .history-row-text`))[0] === entry.text);
    const [day] = await texts(session, ".history-day-title");
    if (!day.startsWith("Today")) throw new Error(`the entry is under ${JSON.stringify(day)}`);
    await waitFor("the play button", async () => (await texts(session, `${row} button[aria-label="Play the dictation audio"]`)).length === 1);
  });

  await check("playing the entry's audio sends sound to the desktop's speaker", async () => {
    await waitFor("the speaker's monitor to deliver", () => speaker.bytes > 0, 15000);
    const quiet = speaker.peak;
    speaker.peak = 0;
    await session.click(`${row} button[aria-label="Play the dictation audio"]`);
    await waitFor("the pause button while it plays", async () => (await texts(session, `${row} button[aria-label="Pause playback"]`)).length === 1, 10000);
    // flite's speech peaks far above a few units of noise.
    await waitFor("speech on the speaker", () => speaker.peak > 2000 && speaker.peak, 20000);
    trace(`speaker peak ${speaker.peak} (before: ${quiet})`);
    // The recording lasts a few seconds; the row says so when it ended.
    await waitFor("the play button once it ended", async () => (await texts(session, `${row} button[aria-label="Play the dictation audio"]`)).length === 1, 60000);
    const toasts = await texts(session, ".toast, [role=status]");
    if (toasts.some((t) => /play|lecture/i.test(t))) throw new Error(`a failure was shown: ${JSON.stringify(toasts)}`);
  });

  await check("the audio is exported through the save dialog as the WAV of the recording", async () => {
    const target = join(program.base, "exported-dictation.wav");
    await activateProgramWindow(pid);
    const shown = waitForFileDialog(pid);
    await session.click(`${row} button[aria-label="More actions"]`);
    await waitFor("the export item", () => clickText(session, `${row} [role=menuitem]`, "Export audio"));
    await answerFileDialog(await shown, target);
    await waitFor("the exported file", () => existsSync(target) && statSync(target).size === recording.length);
    const exported = readFileSync(target);
    if (!exported.equals(recording)) throw new Error("the exported file differs from the recording");
    const info = wavInfo(exported);
    expectEqual({ format: info?.format, channels: info?.channels, rate: info?.rate, bits: info?.bits }, { format: 1, channels: 1, rate: 16000, bits: 16 }, "the exported WAV's format");
    expectEqual(info.declared, info.dataBytes, "the data chunk's declared size");
    // The recording holds the speech and the quiet around it, up to the
    // second press of the shortcut.
    const seconds = info.dataBytes / 32000;
    const speech = statSync(speechFile(program, SENTENCE)).size / 32000;
    if (seconds < speech || seconds > speech + 20) throw new Error(`the recording lasts ${seconds} s for ${speech} s of speech`);
    trace(`exported ${seconds} s for ${speech} s of speech`);
  });

  await check("deleting the entry removes its recording and the stored entry", async () => {
    await session.click(`${row} button[aria-label="More actions"]`);
    await waitFor("the delete item", () => clickText(session, `${row} [role=menuitem]`, "Delete"));
    await waitFor("the recording gone from the data folder", () => !existsSync(join(audioDir, entry.audioFile)));
    await waitFor("the entry gone from library.json", () => !storedHistory(program).some((e) => e.id === entry.id));
    await waitFor("the row gone", async () => (await texts(session, row)).length === 0);
  });
}

await runTests(main, async () => {
  speaker?.stop();
  await running?.stop();
  await field?.quit();
  program.cleanup();
});
