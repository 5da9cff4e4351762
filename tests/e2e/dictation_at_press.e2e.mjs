// End to end: dictations spoken from the press, as people speak: the
// shortcut goes down through XTest over the GTK fixture's entry and the
// speech starts at the same moment, without waiting for anything the program
// shows. Every word of the sentence lands in the entry (the other dictation
// checks' tolerance for the reference engine), from the first dictation after
// the program started on, on the local route and on the cloud route (the
// stand-in's session endpoint and speech socket).
// Usage: node dictation_at_press.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { pathToFileURL } from "node:url";
import { check, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  PROBE_SHORTCUT,
  SHORTCUT,
  dictateFromPress,
  installReferenceEngine,
  keptWords,
  prepareProgram,
  startProgram,
  storedHistory,
  tools,
  waitForEngine,
  waitForShortcuts,
  wholeSentence,
} from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const { engine, model } = tools();
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const RUNS = 5;
// The engine's runs and the delivery, on a machine busy with other builds.
const DELIVERY_WAIT_MS = 90000;

const user = { email: "press@tovrelin.test", password: "press end to end" };
let standin = null;
let field = null;
let running = null;
let program = null;

async function cloudSession() {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  if (typeof tokens.access_token !== "string") throw new Error(`no session from the stand-in: ${signIn.body}`);
  return { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email };
}

// A fresh program on the route, so that its first dictation is the first
// after start-up, then RUNS dictations from the press into the entry.
async function route(name, settings, session) {
  program = prepareProgram(`press${name}`, {
    library: {
      version: 3,
      settings: { shortcut: SHORTCUT.stored, pasteShortcuts: [PROBE_SHORTCUT.stored], onboardingCompletedVersion: 1, language: "en-US", ...settings },
      ...(session ? { session } : {}),
    },
  });
  program.signedIn = session !== null;
  if (standin) Object.assign(program.env, standin.programEnvironment());
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  await waitForEngine(running.session);
  await waitForShortcuts(running.session);
  for (let run = 1; run <= RUNS; run += 1) {
    const label = `${name} ${run === 1 ? "first dictation after start-up" : `dictation ${run}`}`;
    await check(`${label}: every word said from the press lands in the entry`, async () => {
      await field.focus("line");
      await field.set("line", "");
      const before = storedHistory(program).length;
      await dictateFromPress(running.session, SENTENCE, program);
      const [entry] = await waitFor(`the ${label} history entry`, () => storedHistory(program).length > before && storedHistory(program), DELIVERY_WAIT_MS);
      // Typed text arrives a few characters at a time: wait for all of it.
      await field.waitForText("line", (text) => wholeSentence(SENTENCE, text), `the whole sentence in the entry`, 30000).catch(async (error) => {
        const text = await field.text("line");
        const { kept, of } = keptWords(SENTENCE, text);
        throw new Error(`${error.message}: ${kept} of ${of} words in ${JSON.stringify(text)}; the history entry ${JSON.stringify({ text: entry.text, provider: entry.provider })}`);
      });
      if (settings.asrEngine === "cloud" && entry.provider !== "cloudStreaming") throw new Error(`the entry's provider is ${entry.provider}`);
    });
  }
  await running.stop();
  running = null;
  await field.quit();
  field = null;
  program.cleanup();
  program = null;
}

async function main() {
  standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`, "--engine", engine, "--engine-model", model] });
  await route("local", { asrEngine: "local" }, null);
  await route("cloud", { asrEngine: "cloud", cloudTranscriptionConsent: true, liveInsertionEnabled: false }, await cloudSession());
}

runTests(main, async () => {
  await running?.stop();
  await field?.quit();
  program?.cleanup();
  await standin?.stop();
});
