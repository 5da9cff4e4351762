// End to end on the headless desktop, with the reference engine: two audio
// files chosen in the file transcription screen through the real file
// dialog, the first (long) one taken off the queue while the engine runs on
// it, which cancels its job, the second transcribed and its text saved
// through the save dialog; then the window closed while a third job's
// engine runs, which must end the program without waiting for the engine.
// Usage: node file_transcription.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { check, runTests, waitFor } from "./webdriver.mjs";
import { busNameOwnerPid, installReferenceEngine, prepareProgram, speechFile, startProgram, trace, waitForEngine } from "./dictation.mjs";
import { answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const program = prepareProgram("files", { signedIn: true });

// A WAV of the sentence, `times` over with a second of silence after each,
// so that a long file is cut into several chunks.
function recording(name, times) {
  const raw = speechFile(program, SENTENCE);
  const piece = join(program.base, "piece.wav");
  if (!existsSync(piece)) execFileSync("sox", ["-t", "raw", "-r", "16000", "-c", "1", "-e", "signed", "-b", "16", raw, piece, "pad", "0", "1"], { stdio: "ignore" });
  const wav = join(program.base, `${name}.wav`);
  execFileSync("sox", [...Array(times).fill(piece), wav], { stdio: "ignore" });
  return wav;
}

// The engine processes the program runs.
function engineChildren(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid && /\(tovrelin-whisp/.test(stat)) found.push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

const rows = (session) =>
  session.run(`return [...document.querySelectorAll('.file-row')].map((row) => ({
    name: row.querySelector('.file-row-name')?.textContent,
    state: row.dataset.state,
    progress: row.querySelector('progress')?.value ?? null,
    text: row.querySelector('.file-row-text')?.textContent ?? null,
  }));`);

function click(session, selector, text) {
  return session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => !arguments[1] || e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text ?? null,
  );
}

let running = null;

async function main() {
  installReferenceEngine(program);
  const long = recording("long-meeting", 60);
  const short = recording("short-note", 1);
  running = await startProgram(program, programPath, driverPath, []);
  const { session } = running;
  await waitForEngine(session);
  const pid = busNameOwnerPid(program.env, program.busName);

  await check("a file chosen in the screen is transcribed with its progress shown, after the running one was taken off the queue", async () => {
    await waitFor("the meetings page", () => click(session, "nav a, nav button", "Meetings") || click(session, "nav a, nav button", "Réunions"));
    await waitFor("the file transcription page", () => click(session, ".page-actions button", "file") || click(session, ".page-actions button", "fichier"));
    for (const file of [long, short]) {
      const shown = waitForFileDialog(pid);
      // The empty screen's button, then the one above the queue.
      await waitFor("the add button", () => click(session, ".empty-state button.primary, .file-actions button.secondary"));
      await answerFileDialog(await shown, file);
      trace(`chose ${file}`);
    }
    await waitFor("both files queued", async () => (await rows(session)).length === 2);
    await click(session, ".file-actions button.primary");
    // A file under the engine's longest chunk is one run: the bar shows
    // from the start of the job and fills when the run ends.
    await waitFor("the long file running with its progress bar", async () => {
      const [row] = await rows(session);
      return row.state === "running" && row.progress !== null;
    }, 60000);
    const engine = await waitFor("the engine's run on the long file", () => engineChildren(pid)[0]);
    trace(`engine ${engine} runs`);
    // Taking the running row off the screen cancels its job: the engine ends
    // long before its six minutes of speech could have been transcribed.
    await click(session, ".file-row:first-child .icon-button");
    await waitFor("the long file's engine run to end", () => !existsSync(`/proc/${engine}`), 15000);
    const done = await waitFor("the short file's transcript", async () => {
      const list = await rows(session);
      return list.length === 1 && list[0].state === "done" ? list[0] : null;
    }, 120000);
    if (!/report/i.test(done.text)) throw new Error(`transcript ${JSON.stringify(done.text)}`);
  });

  await check("the transcript is saved through the save dialog", async () => {
    const target = join(program.base, "saved-transcript.txt");
    const shown = waitForFileDialog(pid);
    await click(session, ".file-row-actions button:nth-child(2)");
    await answerFileDialog(await shown, target);
    await waitFor("the saved file", () => existsSync(target) && /report/i.test(readFileSync(target, "utf8")));
  });

  await check("closing the window while a file is transcribed ends the program without waiting for the engine", async () => {
    const shown = waitForFileDialog(pid);
    await click(session, ".file-actions button.secondary");
    await answerFileDialog(await shown, long);
    await waitFor("the long file queued", async () => (await rows(session)).some((r) => r.state !== "done"));
    await click(session, ".file-actions button.primary");
    const engine = await waitFor("the engine's run on the long file", () => engineChildren(pid)[0]);
    const stopping = running;
    running = null;
    if (!(await stopping.stop())) throw new Error("the program was still running a minute after its window closed");
    if (existsSync(`/proc/${engine}`)) throw new Error("the engine outlived the program");
  });
}

await runTests(main, async () => {
  await running?.stop();
  program.cleanup();
});
