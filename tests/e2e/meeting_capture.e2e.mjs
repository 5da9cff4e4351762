// End to end on the headless desktop, with the reference engine: meetings
// started and stopped from the meetings page's capture sheet, with speech on
// the virtual microphone and speech played into the desktop's speaker (the
// null sink, which the program records through its monitor). The program
// runs from a private copy of its folder, twice: first without diarization
// resources (a cancelled meeting, a microphone-and-speaker meeting kept with
// its audio, and two voices on the speaker, left unlabelled), then with the
// stand-in engine in its energy mode, which tells the two voices apart by
// pitch. Each run has its own data folder: a failed load lasts until restart.
// Usage: node meeting_capture.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in runtime> <stand-in engine>
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { installReferenceEngine, keptWords, playIntoMicrophone, prepareProgram, speechFile, startProgram, trace, waitForEngine, wholeSentence } from "./dictation.mjs";

const [programPath, driverPath, standinRuntime, standinEngine] = process.argv.slice(2);
const MIC_SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const SPEAKER_SENTENCE = "the budget for next year looks good to me so we can sign it today";
// The two voices' turns on the speaker: flite's low kal16, then its higher slt.
const TURNS = [
  { voice: "kal16", sentence: "the budget for next year looks good to me" },
  { voice: "slt", sentence: "i agree with the plan for the new office" },
];
const TURN_PAUSE_SECONDS = 1.5;
// What the test's clock cannot see: how long after its last sample a
// player says it ended, and how far from its time the capture may put a
// sound (the loopback fills silence only half a second behind).
const END_SLACK_SECONDS = 0.3;
const CAPTURE_SLACK_SECONDS = 0.5;
const TRANSCRIPTION_WAIT_MS = 120000;
// Silence on the virtual devices is digital zero; flite's speech is far louder.
const SPEECH_RMS = 100;

// A private copy of the program's folder (the executable, linked where it
// can be, and the diarization helper beside it), whose resources the test
// may fill; `diarization` is where the program looks for the engine.
function programFolder() {
  const folder = mkdtempSync(join(tmpdir(), "tovrelin-meetings-program-"));
  for (const name of [basename(programPath), "tovrelin-diarize"]) {
    try {
      linkSync(join(dirname(programPath), name), join(folder, name));
    } catch {
      copyFileSync(join(dirname(programPath), name), join(folder, name));
    }
  }
  return { folder, program: join(folder, basename(programPath)), diarization: join(folder, "resources", "diarization") };
}

// The stand-in engine's tree, scripted by its segmentation "model".
function installStandin(diarization) {
  for (const part of ["bin", "segmentation", "embedding"]) mkdirSync(join(diarization, part), { recursive: true });
  copyFileSync(standinRuntime, join(diarization, "bin", "libonnxruntime.so"));
  copyFileSync(standinEngine, join(diarization, "bin", "libsherpa-onnx-c-api.so"));
  writeFileSync(join(diarization, "segmentation", "model.onnx"), "mode=energy\n");
  writeFileSync(join(diarization, "embedding", "3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"), "embedding\n");
}

// A data folder whose meetings keep their audio.
function prepareMeetings(name) {
  const program = prepareProgram(name, { signedIn: true, settings: { interfaceLanguage: "en", dictationSoundsEnabled: false } });
  writeFileSync(
    join(program.storeDir, "meetings.json"),
    JSON.stringify({ version: 1, meetings: [], retentionPolicy: { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 7 } }),
  );
  installReferenceEngine(program);
  return program;
}

// 16 kHz mono 16-bit samples of a WAV or raw file.
function samplesOf(bytes) {
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length - (bytes.length % 2)));
}

// A RIFF/WAVE file's format fields and its data's samples.
function readWav(path) {
  const bytes = readFileSync(path);
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") throw new Error(`${path} is not a WAVE file`);
  const info = {};
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") Object.assign(info, { format: bytes.readUInt16LE(at + 8), channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12), bits: bytes.readUInt16LE(at + 22) });
    else if (id === "data") Object.assign(info, { declared: size, samples: samplesOf(bytes.subarray(at + 8, at + 8 + size)) });
    at += 8 + size + (size % 2);
  }
  return info;
}

// Where the speech lies in a 16 kHz file's samples (seconds), by the level
// the stand-in engine calls speech.
function speechSpan(samples) {
  const loud = (s) => Math.abs(s) > 328;
  const first = samples.findIndex(loud);
  const last = samples.findLastIndex(loud);
  return { on: first / 16000, off: (last + 1) / 16000, length: samples.length / 16000 };
}

function rms(samples, fromSeconds, toSeconds) {
  const from = Math.max(0, Math.floor(fromSeconds * 16000));
  const to = Math.min(samples.length, Math.floor(toSeconds * 16000));
  if (to <= from) throw new Error(`no window between ${fromSeconds.toFixed(2)} s and ${toSeconds.toFixed(2)} s`);
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += samples[i] * samples[i];
  return Math.sqrt(sum / (to - from));
}

// A flite recording at 16 kHz mono, `lead` seconds of silence first.
function voiceWav(program, voice, sentence, lead = 0) {
  const name = `${voice}-${sentence.replace(/[^a-z0-9]+/gi, "-").slice(0, 40)}-${lead}`;
  const raw = join(program.base, `${name}.flite.wav`);
  const wav = join(program.base, `${name}.wav`);
  execFileSync("flite", ["-voice", voice, "-t", sentence, "-o", raw], { stdio: "ignore", timeout: 30000 });
  execFileSync("sox", ["-q", raw, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed", wav, "pad", String(lead), "0"], { stdio: "ignore", timeout: 30000 });
  return wav;
}

// Plays a WAV into the desktop's speaker; resolves with the test's clock
// just before and after, once it has drained.
function playOnSpeaker(env, wav) {
  const sink = env.TOVRELIN_SPEAKER_SINK;
  if (!sink) throw new Error("TOVRELIN_SPEAKER_SINK is not set: run inside scripts/desktop-env");
  return new Promise((resolve, reject) => {
    const startedAt = Date.now();
    const child = spawn("paplay", [`--device=${sink}`, wav], { env, stdio: ["ignore", "ignore", "inherit"] });
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve({ startedAt, endedAt: Date.now() }) : reject(new Error(`paplay ended with ${code}`))));
  });
}

// The window of the recording (seconds) surely inside the speech of a file
// played between `played.startedAt` and `played.endedAt`, on a recording
// whose time began between `zeroFrom` and `zeroTo` (the test's clock). A
// player reports its end at most END_SLACK_SECONDS after its last sample;
// the capture places a sound within CAPTURE_SLACK_SECONDS of its time.
function surelySpeech(span, played, zeroFrom, zeroTo) {
  const latestStart = played.endedAt / 1000 - span.length;
  const earliestStart = Math.max(played.startedAt / 1000, latestStart - END_SLACK_SECONDS);
  return [latestStart + span.on - zeroFrom / 1000 + CAPTURE_SLACK_SECONDS, earliestStart + span.off - zeroTo / 1000 - CAPTURE_SLACK_SECONDS];
}

const run = (session, script, ...args) => session.run(script, ...args);

function clickText(session, selector, text) {
  return run(
    session,
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );
}

const enabled = (session, selector) => run(session, "const b = document.querySelector(arguments[0]); return !!b && !b.disabled;", selector);
const present = (session, selector) => run(session, "return document.querySelector(arguments[0]) !== null;", selector);
const LIVE_STOP = ".meetings-live button.secondary";
const SHEET = "dialog.sheet[open]";

async function openMeetingsPage(session) {
  await waitFor("the meetings page", () => clickText(session, "nav a, nav button", "Meetings"), 30000);
  await waitFor("the meetings page's start button", () => enabled(session, ".page-actions button.primary"), 30000);
}

// The temporary recordings of the data folder.
function temporaryRecordings(program) {
  const folder = join(program.dataDir, "meeting-capture");
  return existsSync(folder) ? readdirSync(folder).filter((name) => /^tovrelin-meeting-.*\.wav$/.test(name)) : [];
}

function meetingAudioFiles(program) {
  const folder = join(program.storeDir, "MeetingAudio");
  return existsSync(folder) ? readdirSync(folder) : [];
}

// The stored meeting with its transcript, or null.
function storedMeeting(program, id) {
  const file = join(program.storeDir, "meetings.json");
  if (!existsSync(file)) return null;
  const stored = JSON.parse(readFileSync(file, "utf8"));
  const meeting = (stored.meetings ?? []).find((m) => m.id === id);
  return meeting ? { ...meeting, segments: stored[meeting.transcript] ?? null } : null;
}

// The native speaker id a stored segment's participant stands for.
function speakerOf(meeting, segment) {
  const participant = meeting.participants.find((p) => p.id === segment.speakerID);
  if (!participant) return null;
  return participant.isLocalUser ? "local-user" : `speaker-${/(\d+)$/.exec(participant.label)?.[1]}`;
}

function textOf(meeting, speaker) {
  return meeting.segments
    .filter((s) => speakerOf(meeting, s) === speaker)
    .map((s) => s.text)
    .join(" ");
}

// Waits for the temporary recording, which the start creates just before
// the recording's time begins; answers its name and the last moment it was
// not there yet (the test's clock).
function temporaryRecordingCreated(program, timeoutMs = 30000) {
  return new Promise((resolve, reject) => {
    let absentAt = Date.now();
    const giveUp = setTimeout(() => {
      clearInterval(probe);
      reject(new Error("timed out waiting for the temporary recording"));
    }, timeoutMs);
    const probe = setInterval(() => {
      const at = Date.now();
      const [file] = temporaryRecordings(program);
      if (file === undefined) {
        absentAt = at;
        return;
      }
      clearInterval(probe);
      clearTimeout(giveUp);
      resolve({ file, absentAt });
    }, 2);
  });
}

// Fills the capture sheet as a user would and starts the meeting. Answers
// the meeting's id (from its temporary recording) and the test's clock
// bounding the recording's start: before its temporary file was made, and
// once the live banner shows.
async function startMeeting(session, program, title, source) {
  await session.click(".page-actions button.primary");
  await waitFor("the capture sheet", () => present(session, SHEET));
  await session.type(`${SHEET} .field input:not([type])`, title);
  await session.click(`${SHEET} option[value="${source}"]`);
  await session.click(`${SHEET} option[value="announcedInMeeting"]`);
  await session.type(`${SHEET} input[type=number]`, "2");
  await waitFor("the sheet's start button", () => enabled(session, `${SHEET} .sheet-actions button.primary`));
  const clickedAt = Date.now();
  const created = temporaryRecordingCreated(program);
  await session.click(`${SHEET} .sheet-actions button.primary`);
  const { file, absentAt } = await created;
  await waitFor("the live banner", () => present(session, LIVE_STOP), 30000);
  const shownAt = Date.now();
  trace(`recording ${file}: made ${absentAt - clickedAt} ms after the click, shown after ${shownAt - clickedAt} ms`);
  return { id: /^tovrelin-meeting-(.*)\.wav$/.exec(file)[1], startedAfter: absentAt, shownAt };
}

// Stops the meeting from the banner; answers the stored meeting once the
// page has saved it, and the test's clock around the click.
async function stopMeeting(session, program, id) {
  const before = Date.now();
  await session.click(LIVE_STOP);
  const after = Date.now();
  const meeting = await waitFor("the stored meeting", () => storedMeeting(program, id), TRANSCRIPTION_WAIT_MS);
  await waitFor("the banner gone", async () => !(await present(session, ".meetings-live")));
  return { meeting, before, after };
}

const diarizationNotice = (session) =>
  run(session, "return [...document.querySelectorAll('.meetings-notice')].map((e) => e.textContent).find((t) => t.startsWith('Speaker separation unavailable')) ?? null;");

// The page shows the stop's diarization error: the engine could not be loaded.
async function expectDiarizationUnavailable(session) {
  const notice = await diarizationNotice(session);
  if (!/^Speaker separation unavailable: Speaker separation is unavailable: ./.test(notice ?? "")) throw new Error(`the page's diarization notice is ${JSON.stringify(notice)}`);
}

// A speaker-only meeting where the two voices take turns.
async function twoVoiceMeeting(session, program) {
  const first = voiceWav(program, TURNS[0].voice, TURNS[0].sentence);
  const second = voiceWav(program, TURNS[1].voice, TURNS[1].sentence);
  const paused = join(program.base, "first-turn.wav");
  const turns = join(program.base, "turns.wav");
  execFileSync("sox", ["-q", first, paused, "pad", "0", String(TURN_PAUSE_SECONDS)], { stdio: "ignore" });
  execFileSync("sox", ["-q", paused, second, turns], { stdio: "ignore" });
  const firstSpan = speechSpan(readWav(first).samples);
  const secondSpan = speechSpan(readWav(second).samples);
  // Where the second voice begins after the first, in the played file.
  const secondOnset = firstSpan.length + TURN_PAUSE_SECONDS + secondSpan.on - firstSpan.on;
  const started = await startMeeting(session, program, "Two voices", "systemAudio");
  await playOnSpeaker(program.env, turns);
  const { meeting } = await stopMeeting(session, program, started.id);
  trace(`segments ${JSON.stringify(meeting.segments)} participants ${JSON.stringify(meeting.participants)}`);
  return { meeting, secondOnset };
}

function expectWords(sentence, text, what) {
  if (!wholeSentence(sentence, text)) throw new Error(`${what}: ${JSON.stringify(text)} keeps ${JSON.stringify(keptWords(sentence, text))} of ${JSON.stringify(sentence)}`);
}

let running = null;
const made = [];

async function main() {
  const copy = programFolder();
  made.push(() => rmSync(copy.folder, { recursive: true, force: true }));

  // First run: no diarization resources.
  const plain = prepareMeetings("meetings-plain");
  made.push(() => plain.cleanup());
  running = await startProgram(plain, copy.program, driverPath, []);
  let { session } = running;
  await waitForEngine(session);
  const capabilities = await session.invoke("runtime_capabilities");
  expectEqual(capabilities.value?.meetingDiarization, false, "the diarization capability without resources");
  await openMeetingsPage(session);

  await check("a cancelled meeting leaves no recording behind", async () => {
    const { id } = await startMeeting(session, plain, "Cancelled", "microphoneAndSystemAudio");
    await session.click(".meetings-live button.danger");
    await waitFor("the banner gone", async () => !(await present(session, ".meetings-live")));
    await waitFor("the temporary recording gone", () => temporaryRecordings(plain).length === 0);
    expectEqual(meetingAudioFiles(plain), [], "the meeting audio folder");
    expectEqual(storedMeeting(plain, id), null, "the stored meeting");
  });

  await check("a microphone-and-speaker meeting keeps its 16 kHz recording with both speeches and each track's words", async () => {
    const micRaw = speechFile(plain, MIC_SENTENCE);
    const speakerWav = voiceWav(plain, "kal16", SPEAKER_SENTENCE, 1);
    const started = await startMeeting(session, plain, "Budget review", "microphoneAndSystemAudio");
    const queuedAt = Date.now();
    await playIntoMicrophone(micRaw);
    const micPlayed = { startedAt: queuedAt, endedAt: Date.now() };
    const speakerPlayed = await playOnSpeaker(plain.env, speakerWav);
    const stopped = await stopMeeting(session, plain, started.id);
    const { meeting } = stopped;

    expectEqual(meeting.transcript, `transcript:${started.id}`, "the transcript's key");
    expectEqual(meeting.audio?.state, "retained", "the audio's state");
    expectEqual(meeting.audio?.fileName, `${started.id}.wav`, "the kept audio's name");
    expectEqual(meetingAudioFiles(plain), [`${started.id}.wav`], "the meeting audio folder");
    expectEqual(temporaryRecordings(plain), [], "the temporary recordings");
    const wav = readWav(join(plain.storeDir, "MeetingAudio", `${started.id}.wav`));
    expectEqual({ format: wav.format, channels: wav.channels, rate: wav.rate, bits: wav.bits }, { format: 1, channels: 1, rate: 16000, bits: 16 }, "the kept WAV's format");
    expectEqual(wav.declared, wav.samples.length * 2, "the data chunk's declared size");
    expectEqual(meeting.audio.byteCount, 44 + wav.samples.length * 2, "the stored byte count");
    const seconds = wav.samples.length / 16000;
    const shortest = (stopped.before - started.shownAt) / 1000;
    const longest = (stopped.after - started.startedAfter) / 1000;
    trace(`recording ${seconds.toFixed(2)} s; the meeting lasted ${shortest.toFixed(2)}-${longest.toFixed(2)} s`);
    if (seconds < shortest - 0.5 || seconds > longest + 0.5) throw new Error(`the recording lasts ${seconds} s for a meeting of ${shortest}-${longest} s`);

    const windows = {
      microphone: surelySpeech(speechSpan(samplesOf(readFileSync(micRaw))), micPlayed, started.startedAfter, started.shownAt),
      speaker: surelySpeech(speechSpan(readWav(speakerWav).samples), speakerPlayed, started.startedAfter, started.shownAt),
    };
    for (const [what, [from, to]] of Object.entries(windows)) {
      const level = rms(wav.samples, from, to);
      trace(`${what} speech ${from.toFixed(2)}-${to.toFixed(2)} s at RMS ${level.toFixed(0)}`);
      if (level < SPEECH_RMS) throw new Error(`the recording is quiet (RMS ${level}) from ${from} to ${to} s, where the ${what}'s speech was`);
    }

    const local = meeting.participants.filter((p) => p.isLocalUser);
    expectEqual(local.length, 1, "the local participants");
    expectWords(MIC_SENTENCE, textOf(meeting, "local-user"), "the local user's words");
    // Without diarization the speaker's track is transcribed without a speaker.
    expectWords(SPEAKER_SENTENCE, textOf(meeting, null), "the speaker track's words");
    // The two sentences share two words in order at most.
    if (keptWords(SPEAKER_SENTENCE, textOf(meeting, "local-user")).kept > 3) throw new Error("the played speech is on the microphone's track");
    if (keptWords(MIC_SENTENCE, textOf(meeting, null)).kept > 3) throw new Error("the microphone's speech is on the speaker's track");
    await expectDiarizationUnavailable(session);
  });

  await check("without diarization resources two voices on the speaker are transcribed without speakers", async () => {
    const { meeting } = await twoVoiceMeeting(session, plain);
    expectEqual(meeting.participants, [], "the participants");
    expectEqual(meeting.segments.filter((s) => s.speakerID != null).length, 0, "the labelled segments");
    const text = meeting.segments.map((s) => s.text).join(" ");
    for (const turn of TURNS) expectWords(turn.sentence, text, `the words of ${turn.voice}`);
    await expectDiarizationUnavailable(session);
  });

  await running.stop();
  running = null;

  // Second run: the stand-in engine in the program's resources.
  installStandin(copy.diarization);
  const speakers = prepareMeetings("meetings-speakers");
  made.push(() => speakers.cleanup());
  running = await startProgram(speakers, copy.program, driverPath, []);
  session = running.session;
  await waitForEngine(session);
  await waitFor("the diarization capability", async () => (await session.invoke("runtime_capabilities")).value?.meetingDiarization === true);
  await openMeetingsPage(session);

  await check("with the diarization engine each voice on the speaker gets its speaker, at its turn", async () => {
    const { meeting, secondOnset } = await twoVoiceMeeting(session, speakers);
    const labels = meeting.segments.map((s) => speakerOf(meeting, s));
    expectEqual([...new Set(labels)], ["speaker-1", "speaker-2"], "the segments' speakers in order");
    expectWords(TURNS[0].sentence, textOf(meeting, "speaker-1"), "speaker-1's words");
    expectWords(TURNS[1].sentence, textOf(meeting, "speaker-2"), "speaker-2's words");
    const firstTurn = meeting.segments.filter((s) => speakerOf(meeting, s) === "speaker-1");
    const secondTurn = meeting.segments.filter((s) => speakerOf(meeting, s) === "speaker-2");
    if (Math.max(...firstTurn.map((s) => s.endSeconds)) > secondTurn[0].startSeconds) throw new Error("the first voice's turn runs into the second's");
    const offset = secondTurn[0].startSeconds - firstTurn[0].startSeconds;
    if (Math.abs(offset - secondOnset) > 0.5) throw new Error(`the second voice starts ${offset.toFixed(2)} s after the first; it was played ${secondOnset.toFixed(2)} s after it`);
    if (await diarizationNotice(session)) throw new Error("the page says that speakers could not be told apart");
  });
}

await runTests(main, async () => {
  await running?.stop();
  for (const clean of made.reverse()) clean();
});
