// End to end on the headless desktop, with the reference engine and the
// default shortcut (Alt+Space): with the main window put away by its close
// button, and then minimised, the shortcut pressed through XTest still
// dictates into the GTK fixture's field, and the overlay shows meanwhile.
// Usage: node window_away_dictation.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { check, runTests, waitFor } from "./webdriver.mjs";
import { FieldApp, TrayHost, dictate, installReferenceEngine, prepareProgram, startProgram, storedHistory, waitForEngine } from "./dictation.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
// The engine's run and the delivery, on a machine busy with other builds.
const ENGINE_WAIT_MS = 90000;
// The default shortcut, as stored and as xdotool spells it.
const DEFAULT_SHORTCUT = { stored: "Alt+Space", xdotool: "alt+space" };

const program = prepareProgram("windowaway", { settings: { shortcut: DEFAULT_SHORTCUT.stored, shortcutMode: "toggle" } });
let running = null;
let field = null;
let tray = null;

// The program's windows on screen (the main window and the overlay share
// the title "Tovrelin").
function visibleTovrelinWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"], { env: program.env, encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return []; // none visible
  }
}

async function mainVisible(session) {
  const answer = await session.invoke("plugin:window|is_visible");
  if (!answer.ok) throw new Error(`is_visible: ${answer.message}`);
  return answer.value;
}

async function mainMinimized(session) {
  const answer = await session.invoke("plugin:window|is_minimized");
  if (!answer.ok) throw new Error(`is_minimized: ${answer.message}`);
  return answer.value;
}

// Clicks a window button from the page: the driver's own click waits for
// events of a window that the click takes off the screen.
async function clickInPage(session, css) {
  const clicked = await session.run("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;", css);
  if (!clicked) throw new Error(`no ${css} to click`);
}

// A dictation by the default shortcut while the main window is off screen:
// the overlay is the only window of the program shown, and the transcript
// lands in the fixture's field.
async function dictateWithWindowAway(session) {
  await waitFor("no window of the program on screen", () => visibleTovrelinWindows().length === 0);
  await field.focus("line");
  await field.set("line", "");
  const before = storedHistory(program).length;
  let overlaySeen = false;
  const watch = setInterval(() => {
    if (visibleTovrelinWindows().length > 0) overlaySeen = true;
  }, 100);
  try {
    await dictate(session, SENTENCE, program, "toggle", DEFAULT_SHORTCUT.xdotool);
    await waitFor("the history entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
  } finally {
    clearInterval(watch);
  }
  const text = await field.text("line");
  if (!/report/i.test(text)) throw new Error(`the entry holds ${JSON.stringify(text)}`);
  if (!overlaySeen) throw new Error("the overlay never showed during the dictation");
}

async function main() {
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  tray = new TrayHost(program.env);
  await tray.line("ready");
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);

  await check("closed with its close button, the window goes to the tray and the default shortcut still dictates", async () => {
    await waitFor("the window's close button", () => session.run("return document.querySelector('.window-control--close') !== null;"), 60000);
    await clickInPage(session, ".window-control--close");
    await waitFor("the main window hidden", async () => !(await mainVisible(session)));
    await dictateWithWindowAway(session);
    if (await mainVisible(session)) throw new Error("the dictation showed the main window again");
  });

  await check("minimised, the window stays out of the way and the default shortcut still dictates", async () => {
    await tray.click(["Afficher la fenêtre Tovrelin", "Show Tovrelin window"]);
    await waitFor("the main window shown again", async () => (await mainVisible(session)) && visibleTovrelinWindows().length > 0);
    await waitFor("the window's minimise button", () => session.run("return document.querySelector('.window-control') !== null;"));
    await clickInPage(session, ".window-control");
    await waitFor("the main window minimised", () => mainMinimized(session));
    await dictateWithWindowAway(session);
  });
}

await runTests(main, async () => {
  await running?.stop();
  tray?.end();
  await field?.quit();
  program.cleanup();
});
