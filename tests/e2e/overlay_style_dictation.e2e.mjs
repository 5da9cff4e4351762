// End to end on the headless desktop, with the reference engine: an overlay
// style picked in the settings' gallery is the one the next dictation shows.
// During a real dictation (the shortcut through XTest, speech on the virtual
// microphone) the overlay window has that style's size, its page draws that
// style, and the field application stays the active window with its field
// focused; a screenshot of the overlay is saved for review.
// Usage: node overlay_style_dictation.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <screenshot folder>
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  SHORTCUT,
  events,
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  readLibrary,
  speechFile,
  startDictation,
  startProgram,
  storedHistory,
  tap,
  waitForEngine,
  waitForQuiet,
} from "./dictation.mjs";

const [programPath, driverPath, shotsDir] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const ENGINE_WAIT_MS = 90000;
// Styles whose windows differ from the default's (classic, 268 x 54) and
// from each other, as the native size table and the gallery give them.
const PICKED = [
  { style: "halo", size: [96, 96] },
  { style: "colonne", size: [76, 116] },
];

// Local transcription only: the signed-in test session reaches no service.
const program = prepareProgram("overlaystyle", { settings: { shortcutMode: "toggle", asrEngine: "local" }, signedIn: true });
let running = null;
let field = null;

function x11(tool, args) {
  return execFileSync(tool, args, { env: program.env, encoding: "utf8" }).trim();
}

// The visible windows titled "Tovrelin" (the main window and the overlay),
// with their geometry.
function tovrelinWindows() {
  let ids = [];
  try {
    ids = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"]).split("\n").filter(Boolean);
  } catch {
    return []; // none visible
  }
  return ids.map((id) => {
    const info = x11("xwininfo", ["-id", id]);
    const value = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
    return { id, x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
  });
}

function activeWindow() {
  return Number(x11("xdotool", ["getactivewindow"]));
}

async function openSettings(session) {
  await waitFor("the application frame", async () => {
    if (await session.run("return document.querySelector('.app-shell') !== null;")) return true;
    await session.run("const b = document.querySelector('.onboarding-flow button[name=onboarding-continue]'); if (b) b.click(); return false;");
    return false;
  });
  await session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true }));");
  await waitFor("the settings' overlay row", () => session.run("return document.querySelector('.overlay-style-grid') !== null;"));
}

// Picks `style` in the gallery and waits until the library holds it.
async function pickStyle(session, style) {
  // The row's button that controls the gallery opens it.
  await session.run(
    `const gallery = document.querySelector(".settings-overlay-gallery");
     if (gallery.hidden) document.querySelector('button[aria-controls="' + gallery.id + '"]').click();
     return true;`,
  );
  await waitFor("the gallery open", () => session.run("return document.querySelector('.settings-overlay-gallery')?.hidden === false;"));
  await waitFor(`the ${style} tile`, () =>
    session.run(
      `const tile = document.querySelector('.overlay-style-tile[data-style="' + arguments[0] + '"]');
       if (!tile) return false;
       tile.scrollIntoView({ block: "center" });
       tile.click();
       return true;`,
      style,
    ),
  );
  await waitFor(`${style} stored`, () => readLibrary(program)?.library?.settings?.overlayStyle === style);
  expectEqual(
    await session.run("return document.querySelector('.overlay-style-tile[aria-selected=\"true\"]')?.dataset.style ?? null;"),
    style,
    "the highlighted tile",
  );
}

async function main() {
  mkdirSync(shotsDir, { recursive: true });
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);
  await openSettings(session);
  const mainHandle = (await session.handles())[0];

  for (const { style, size } of PICKED) {
    await check(`${style} picked in the gallery is the overlay of the next dictation`, async () => {
      await pickStyle(session, style);
      await field.focus("line");
      await field.set("line", "");
      const fieldWindow = activeWindow();
      const before = storedHistory(program).length;
      const eventsBefore = (await events(session)).length;

      await startDictation(session, "toggle");
      const [width, height] = size;
      const shown = await waitFor(`the ${style} overlay on screen`, () => {
        const windows = tovrelinWindows();
        return windows.find((w) => w.width === width && w.height === height) ?? null;
      });
      // The overlay page draws the picked style.
      const overlayHandle = await waitFor("the overlay's page", async () => (await session.handles()).find((h) => h !== mainHandle));
      await session.switchTo(overlayHandle);
      try {
        await waitFor(`the page drawn in ${style}`, () =>
          session.run(
            `const root = document.getElementById("overlay");
             return root && root.dataset.style === arguments[0] && root.querySelector("[data-chrome]").children.length > 0;`,
            style,
          ),
        );
        // Two frames, so that the screenshot shows what was drawn; a page
        // the compositor does not paint yet gets no frames, hence the bound.
        await session.call(
          "await Promise.race([new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))), new Promise((r) => setTimeout(r, 1000))]); return true;",
        );
      } finally {
        await session.switchTo(mainHandle);
      }
      x11("import", ["-window", "root", "-crop", `${width}x${height}+${shown.x}+${shown.y}`, "+repage", join(shotsDir, `${style}-dictating.png`)]);
      const report = await field.report();
      expectEqual({ wm: activeWindow(), active: report.active, focus: report.focus }, { wm: fieldWindow, active: true, focus: "line" }, "focus while the overlay shows");

      const heard = await session.run("return performance.now();");
      await playIntoMicrophone(speechFile(program, SENTENCE));
      await waitForQuiet(session, heard);
      // The overlay keeps its style to the end of the recording.
      if (!tovrelinWindows().some((w) => w.width === width && w.height === height)) throw new Error(`the ${style} overlay left before the stop`);
      tap(SHORTCUT.xdotool);
      await waitFor("the history entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
      const text = await field.text("line");
      if (!/report/i.test(text)) throw new Error(`the entry holds ${JSON.stringify(text)}`);
      await waitFor("the overlay hidden after the delivery", () => !tovrelinWindows().some((w) => w.width === width && w.height === height));
      expectEqual(activeWindow(), fieldWindow, "the active window after the dictation");
      const states = (await events(session)).slice(eventsBefore).filter((e) => e.name === "dictation-state").map((e) => e.payload?.state);
      if (states.includes("error")) throw new Error(`dictation states ${JSON.stringify(states)}`);
    });
  }
}

await runTests(main, async () => {
  await running?.stop();
  await field?.quit();
  program.cleanup();
});
