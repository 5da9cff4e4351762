// End to end on the headless desktop: a corrupt library file is set aside by
// the real program and the next change is saved; the settings page switches
// launch at login through the autostart entry; the microphone test hears the
// virtual microphone's speech as passed and its faint noise as silent.
// Usage: node settings.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, expectEqual, runTests, waitFor } from "./webdriver.mjs";

const [program, driverPath] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-settings-"));
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `settings${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
  MESA_SHADER_CACHE_DISABLE: "true",
};
const store = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor");
const libraryFile = join(store, "library.json");
const autostartEntry = join(env.XDG_CONFIG_HOME, "autostart", "ai.tovrelin.desktop.desktop");
const CORRUPT = '{"library": {"version": 3, "settings": {';
mkdirSync(store, { recursive: true });
writeFileSync(libraryFile, CORRUPT);

// Plays raw s16le 16 kHz mono audio on the desktop's virtual microphone.
function playOnMicrophone(name, raw) {
  const queue = process.env.TOVRELIN_MIC_QUEUE;
  if (!queue) throw new Error("needs the headless desktop's microphone queue (scripts/desktop-env)");
  const partial = join(queue, `${name}.raw.tmp`);
  writeFileSync(partial, raw);
  renameSync(partial, join(queue, `${name}.raw`));
}

function speech(text) {
  const wav = join(base, "speech.wav");
  execFileSync("flite", ["-voice", "kal16", "-t", text, "-o", wav]);
  return execFileSync("sox", [wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", "-"]);
}

// Never zero, yet below the speech meter's floor: a live microphone in a quiet room.
function faintNoise(seconds) {
  return execFileSync("sox", ["-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", "-", "synth", String(seconds), "whitenoise", "vol", "0.0004"]);
}

const played = (name) => existsSync(join(process.env.TOVRELIN_MIC_QUEUE ?? "", `${name}.raw.done`));

// Clicks the first element matching `selector` whose text or accessible name
// holds `text` (one text, or its French and English forms).
const click = (session, selector, text) =>
  waitFor(`${selector} “${text}”`, () =>
    session.run(
      `const [selector, texts] = arguments;
       const el = [...document.querySelectorAll(selector)].find((e) => {
         const said = e.textContent + " " + (e.getAttribute("aria-label") ?? "") + " " + (e.closest("label")?.textContent ?? "");
         return texts.some((text) => said.includes(text));
       });
       if (!el || el.disabled) return false;
       el.click();
       return true;`,
      selector,
      Array.isArray(text) ? text : [text],
    ),
  );

let driver = null;

async function main() {
  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);

  await check("a corrupt library file is set aside and the next change is saved", async () => {
    const aside = await waitFor("the set-aside copy", () => readdirSync(store).find((name) => /^library-illisible-.*\.json$/.test(name)) ?? null);
    expectEqual(readFileSync(join(store, aside), "utf8"), CORRUPT, "the set-aside copy");
    await click(session, "[role=radio]", ["Thème clair", "Light theme"]);
    const saved = await waitFor("the change saved", () => {
      try {
        const library = JSON.parse(readFileSync(libraryFile, "utf8")).library;
        return library?.settings?.theme === "light" ? library : null;
      } catch {
        return null;
      }
    });
    expectEqual(saved.session, null, "no session in the file");
  });

  await check("the runtime capabilities reach the page as a Linux host", async () => {
    const answer = await session.invoke("runtime_capabilities");
    expectEqual(answer.value?.platform, "linux", "platform");
    expectEqual(answer.value?.localWhisper, true, "local engine");
  });

  // Signed in from here on: a stored session opens the application.
  const stored = await session.invoke("store_session", { session: { accessToken: "a", refreshToken: "r", email: "camille@exemple.fr" } });
  if (!stored.ok) throw new Error(`store_session: ${JSON.stringify(stored)}`);
  await session.run("location.reload();");
  await waitFor("the page side of the shell", () => session.run("return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';"));
  await waitFor("the application frame", async () => {
    if (await session.run("return document.querySelector('.app-shell') !== null;")) return true;
    await session.run("const b = document.querySelector('.onboarding-flow button[name=onboarding-continue]'); if (b) b.click(); return false;");
    return false;
  });
  await session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true }));");

  await check("launch at login writes and removes the autostart entry", async () => {
    await click(session, ".setting-toggle input[type=checkbox]", ["Lancer Tovrelin", "Start Tovrelin"]);
    await waitFor("the autostart entry", () => existsSync(autostartEntry));
    const entry = readFileSync(autostartEntry, "utf8");
    if (!entry.includes(`\nExec="${realpathSync(program)}"\n`)) throw new Error(`the entry does not start this program:\n${entry}`);
    await waitFor("the switch on", () => session.run("return [...document.querySelectorAll('.setting-toggle')].find((t) => /Lancer Tovrelin|Start Tovrelin/.test(t.textContent))?.querySelector('input').checked === true;"));
    await click(session, ".setting-toggle input[type=checkbox]", ["Lancer Tovrelin", "Start Tovrelin"]);
    await waitFor("the entry removed", () => !existsSync(autostartEntry));
  });

  await check("the microphone test hears speech as passed and faint noise as silent", async () => {
    // Before the shortcut check, whose presses start dictations: a test
    // asked for while one is still starting is refused.
    await click(session, "[role=tab]", ["Avancé", "Advanced"]);
    const phase = () =>
      session.run(
        "const b = document.querySelector('.microphone-test'); return b ? [b.dataset.phase, b.dataset.verdict ?? (b.dataset.phase === 'failed' ? b.querySelector('[role=status]')?.textContent ?? null : null)] : null;",
      );
    const verdict = () =>
      waitFor("a verdict", async () => {
        const now = await phase();
        return now?.[0] === "done" || now?.[0] === "failed" ? now : null;
      }, 15000);

    playOnMicrophone("silent", faintNoise(10));
    await click(session, ".microphone-test button", "");
    await waitFor("the test listening", async () => (await phase())?.[0] === "running");
    expectEqual(await verdict(), ["done", "silent"], "faint noise");
    await waitFor("the noise played out", () => played("silent"), 20000);

    await click(session, ".microphone-test button", "");
    await waitFor("the second test listening", async () => (await phase())?.[0] === "running");
    playOnMicrophone("passed", speech("Hello, this is a test of the microphone. One, two, three."));
    expectEqual(await verdict(), ["done", "passed"], "speech");
  });

  await check("a dictation shortcut changed in the settings starts dictation and the old one no longer does", async () => {
    await click(session, "[role=tab]", ["Général", "General"]);
    const requests = () => session.run("return window.__tovrelinTriggerRequests ?? [];");
    await session.run(
      `const input = document.querySelector('input[aria-label="Raccourci de dictée"], input[aria-label="Dictation shortcut"]');
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       input.focus();
       set.call(input, "Ctrl+Shift+F8");
       input.dispatchEvent(new Event("input", { bubbles: true }));
       input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
    );
    await waitFor("the new shortcut saved", () => {
      try {
        return JSON.parse(readFileSync(libraryFile, "utf8")).library.settings.shortcut === "Ctrl+Shift+F8";
      } catch {
        return false;
      }
    });
    // Pressed through XTest until the full registration that follows the
    // stored change is in place.
    const first = await waitFor("a request from the new shortcut", async () => {
      execFileSync("xdotool", ["key", "ctrl+shift+F8"], { env });
      await new Promise((r) => setTimeout(r, 400));
      const list = await requests();
      return list.length > 0 ? list.length : null;
    }, 30000);
    // X delivers presses in order: a request from the old combination would
    // come before the one from the new combination pressed after it.
    execFileSync("xdotool", ["key", "alt+space"], { env });
    execFileSync("xdotool", ["key", "ctrl+shift+F8"], { env });
    const after = await waitFor("the next request", async () => {
      const list = await requests();
      return list.length > first ? list : null;
    });
    expectEqual(after.length, first + 1, `requests ${JSON.stringify(after)}`);
  });

  await session.close().catch(() => undefined);
}

await runTests(main, () => {
  driver?.kill();
  rmSync(base, { recursive: true, force: true });
});
