// End to end on the headless desktop, with the reference engine: the
// shortcut pressed through XTest while the fixture application's field has
// the focus, speech on the virtual microphone, and the transcript in that
// field, the user's clipboard back, the entry in the stored history; Escape
// cancels; a password field leaves no readable text behind.
// Usage: node dictate_into_field.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  dictate,
  events,
  installReferenceEngine,
  prepareProgram,
  readClipboard,
  readLibrary,
  startProgram,
  setClipboard,
  storedHistory,
  waitForEngine,
  writeLibrary,
} from "./dictation.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const SECRET = "the secret code is seven seven four two";
// The engine's run and the delivery, on a machine busy with other builds.
const ENGINE_WAIT_MS = 90000;

let running = null;
let field = null;
const program = prepareProgram("dictate", { settings: { shortcutMode: "toggle" } });

// Starts the program on the prepared folders once the engine is seen.
async function open() {
  running = await startProgram(program, programPath, driverPath);
  await waitForEngine(running.session);
  return running.session;
}

async function close() {
  await running.stop();
  running = null;
}

function setMode(mode) {
  const stored = readLibrary(program);
  stored.library.settings.shortcutMode = mode;
  writeLibrary(program, stored);
}

async function main() {
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);

  let session = await open();
  await check("toggle: the transcript lands after the text already in the entry, and the clipboard is the user's again", async () => {
    await setClipboard(program.env, "copié avant");
    // A GtkEntry selects all its text when it takes the focus: the caret is set after.
    await field.focus("line");
    await field.set("line", "Note : ");
    const before = storedHistory(program).length;
    await dictate(session, SENTENCE, program, "toggle");
    // The entry is written once the text is delivered.
    const [entry] = await waitFor("the history entry", () => storedHistory(program).length > before && storedHistory(program), ENGINE_WAIT_MS);
    if (!/report/i.test(entry.text)) throw new Error(`history entry ${JSON.stringify(entry)}`);
    // Typed or pasted, both land the text; which one depends on the machine's pace.
    if (!["inserted", "pasted"].includes(entry.insertionResultCode)) throw new Error(`the entry's insertion result is ${entry.insertionResultCode}`);
    const text = await field.text("line");
    if (!text.startsWith("Note : ") || !/report/i.test(text.slice(7))) throw new Error(`the entry holds ${JSON.stringify(text)}`);
    await waitFor("the user's clipboard back", () => readClipboard(program.env) === "copié avant");
  });

  await check("Escape during a dictation cancels it and inserts nothing", async () => {
    await field.focus("line");
    await field.set("line", "");
    const before = storedHistory(program).length;
    await dictate(session, SENTENCE, program, "escape");
    // The live text written while it recorded is taken back.
    await waitFor("the entry emptied by the cancel", async () => (await field.text("line")) === "");
    // A dictation after it lands alone: the cancelled one never arrives.
    await dictate(session, SENTENCE, program, "toggle");
    await waitFor("one more history entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
    const text = await field.text("line");
    expectEqual((text.match(/report/gi) ?? []).length, 1, `transcripts in ${JSON.stringify(text)}`);
    expectEqual(storedHistory(program).length, before + 1, "history entries");
  });

  await check("a dictation into the password field leaves no readable text in the stored library", async () => {
    await field.focus("password");
    await field.set("password", "");
    const finals = (await events(session, "transcription-final")).length;
    await dictate(session, SECRET, program, "toggle");
    const final = await waitFor("the transcript", async () => (await events(session, "transcription-final"))[finals]?.payload, ENGINE_WAIT_MS);
    if (!/seven/i.test(final)) throw new Error(`the engine heard ${JSON.stringify(final)}`);
    // A dictation after it is recorded only once the secret one was completed.
    const before = storedHistory(program).length;
    await field.focus("line");
    await field.set("line", "");
    await dictate(session, SENTENCE, program, "toggle");
    await waitFor("the next history entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
    expectEqual(await field.text("password"), "", "the password field (insertion there is refused)");
    const stored = JSON.stringify(readLibrary(program)).toLowerCase();
    for (const word of ["secret", "seven"]) {
      if (stored.includes(word)) throw new Error(`library.json holds "${word}": ${JSON.stringify(storedHistory(program).map((e) => [e.text, e.insertionResultCode]))}`);
    }
  });
  await close();

  setMode("hold");
  session = await open();
  await check("hold: the transcript lands once the shortcut is released", async () => {
    await setClipboard(program.env, "autre chose");
    await field.focus("area");
    await field.set("area", "");
    const before = storedHistory(program).length;
    await dictate(session, SENTENCE, program, "hold");
    await waitFor("its history entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
    const text = await field.text("area");
    if (!/report/i.test(text)) throw new Error(`the text view holds ${JSON.stringify(text)}`);
    await waitFor("the user's clipboard back", () => readClipboard(program.env) === "autre chose");
  });
  await close();
}

await runTests(main, async () => {
  await running?.stop();
  await field?.quit();
  program.cleanup();
});
