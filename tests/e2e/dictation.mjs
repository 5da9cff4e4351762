// What the end-to-end tests of a dictation in the real program share. Run
// inside scripts/desktop-env, from a test added with tovrelin_dictation_e2e_test
// (tests/e2e/CMakeLists.txt), which passes the program that trusts the test
// manifest key and the tools below in the environment. A test goes:
//
//   const program = prepareProgram("history", { settings: { shortcutMode: "hold" } });
//   installReferenceEngine(program);              // before the program starts
//   const field = await FieldApp.start(program.env);
//   await setClipboard(program.env, "copied before");
//   const running = await startProgram(program, programPath, driverPath);
//   const { session } = running;
//   await waitForEngine(session);                 // the engine is installed and verified
//   await field.focus("line");
//   await dictate(session, "please send the report", program, "hold");
//   await waitFor("the entry", () => storedHistory(program).length > 0);  // written after delivery
//   await field.text("line") ...
//   await running.stop(); await field.quit(); program.cleanup();   // also on failure
//
// Without a stored session the page stays on its sign-in screen (the
// shortcut, the commands and the events work all the same); prepareProgram's
// `signedIn` opens the main screens. Set the focus
// before setting a GtkEntry's text: an entry selects all its text when it
// takes the focus. TOVRELIN_E2E_TRACE=1 prints each step of a dictation.
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { Driver, Session, waitFor } from "./webdriver.mjs";

export function trace(text) {
  if (process.env.TOVRELIN_E2E_TRACE === "1") console.log(`# ${new Date().toISOString().slice(11, 23)} ${text}`);
}

// The combination the dictation tests press: no default setting uses it.
export const SHORTCUT = { stored: "Maj+Ctrl+F9", xdotool: "ctrl+shift+F9" };

// The tools' paths, given by tovrelin_dictation_e2e_test.
export function tools() {
  const names = {
    engine: "TOVRELIN_E2E_REFERENCE_ENGINE",
    model: "TOVRELIN_E2E_REFERENCE_MODEL",
    signTool: "TOVRELIN_E2E_SIGN_TOOL",
    fieldApp: "TOVRELIN_E2E_FIELD_APP",
    clipboardOwner: "TOVRELIN_E2E_CLIPBOARD_OWNER",
    trayHost: "TOVRELIN_E2E_TRAY_HOST",
  };
  const found = {};
  for (const [key, variable] of Object.entries(names)) {
    const value = process.env[variable];
    if (!value) throw new Error(`${variable} is not set: add the test with tovrelin_dictation_e2e_test`);
    found[key] = value;
  }
  found.micQueue = micQueue();
  return found;
}

// The virtual microphone's queue, which scripts/desktop-env gives.
export function micQueue() {
  if (!process.env.TOVRELIN_MIC_QUEUE) throw new Error("TOVRELIN_MIC_QUEUE is not set: run inside scripts/desktop-env");
  return process.env.TOVRELIN_MIC_QUEUE;
}

// The session of a signed-in test user; no service ever accepts it.
export const TEST_SESSION = { accessToken: "e2e-access-token", refreshToken: "e2e-refresh-token", email: "e2e@tovrelin.test" };

// A private home for one run of the program: its data, configuration and
// cache folders, and a library holding `settings` (over a finished
// onboarding and the test shortcut in hold-or-double-tap mode) or the whole
// `library` record given. `signedIn` opens the main screens, which a page
// without a session never shows.
export function prepareProgram(name, { settings = {}, library, signedIn = false } = {}) {
  const base = mkdtempSync(join(tmpdir(), `tovrelin-${name}-`));
  const env = {
    ...process.env,
    TOVRELIN_AUTOMATION: "1",
    TOVRELIN_TEST_INSTANCE: `${name.replace(/[^A-Za-z0-9]/g, "")}${process.pid}`,
    XDG_DATA_HOME: join(base, "data"),
    XDG_CONFIG_HOME: join(base, "config"),
    XDG_CACHE_HOME: join(base, "cache"),
    // A starting program sweeps the update and recording folders an earlier
    // run left in its temporary folder: a neighbour test's must not be there.
    TMPDIR: join(base, "tmp"),
    // The web process may still fill the shader cache after the program quit.
    MESA_SHADER_CACHE_DISABLE: "true",
    // The tests' keys come through XTest, as a user's would: Escape cancels.
    TOVRELIN_XTEST_IS_USER: "1",
  };
  const dataDir = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop");
  const storeDir = join(dataDir, "Halvenor");
  mkdirSync(storeDir, { recursive: true });
  mkdirSync(env.TMPDIR);
  const program = {
    base,
    env,
    dataDir,
    storeDir,
    engineDir: join(dataDir, "whisper"),
    libraryFile: join(storeDir, "library.json"),
    busName: `ai.tovrelin.desktop.${env.TOVRELIN_TEST_INSTANCE}`,
    signedIn,
    cleanup: () => {
      for (const owner of clipboardOwners) owner.kill();
      rmSync(base, { recursive: true, force: true });
    },
  };
  const record = library ?? {
    version: 3,
    settings: { shortcut: SHORTCUT.stored, shortcutMode: "holdOrDoubleTap", onboardingCompletedVersion: 1, ...settings },
  };
  // A session in the file, as an older version kept it, is moved to the
  // keyring at start-up; `stop()` takes it out again.
  if (signedIn) record.session = TEST_SESSION;
  writeLibrary(program, { library: record });
  return program;
}

// Replaces the store file (while the program is not running).
export function writeLibrary(program, stored) {
  writeFileSync(program.libraryFile, JSON.stringify(stored));
}

// The store file as the program last wrote it, or null before it exists.
export function readLibrary(program) {
  if (!existsSync(program.libraryFile)) return null;
  return JSON.parse(readFileSync(program.libraryFile, "utf8"));
}

// The history entries of the stored library (newest first as stored).
export function storedHistory(program) {
  return readLibrary(program)?.library?.history ?? [];
}

// The seed of the test manifest key; public, which is why only test programs
// trust it.
export const TEST_KEY_SEED = Buffer.from("tovrelin-test-manifest-key-seed!").toString("base64");

// Installs the reference engine (PocketSphinx, English) into the program's
// engine folder under an install record signed with the test key, as the
// native desktop tests do.
export function installReferenceEngine(program) {
  const { engine, model, signTool } = tools();
  const seed = join(program.base, "test-key.seed");
  if (!existsSync(seed)) writeFileSync(seed, `${TEST_KEY_SEED}\n`, { mode: 0o600 });
  execFileSync(signTool, ["install", seed, program.engineDir, engine, model], { stdio: ["ignore", "ignore", "inherit"] });
}

// The GTK window with named fields ("line", "area", "password", "readonly",
// "search", "button"), whose own report of its fields is the oracle.
export class FieldApp {
  static async start(env, title = "Champs de test") {
    const child = spawn(tools().fieldApp, [title], { env, stdio: ["pipe", "pipe", "inherit"] });
    const app = new FieldApp(child);
    const first = await app.nextLine(20000);
    if (first !== "ready") throw new Error(`the field application said ${JSON.stringify(first)}`);
    return app;
  }

  constructor(child) {
    this.child = child;
    this.lines = [];
    this.waiting = [];
    createInterface({ input: child.stdout }).on("line", (line) => {
      const waiter = this.waiting.shift();
      if (waiter) waiter(line);
      else this.lines.push(line);
    });
    child.on("exit", () => {
      for (const waiter of this.waiting.splice(0)) waiter(null);
    });
  }

  nextLine(timeoutMs = 10000) {
    if (this.lines.length > 0) return Promise.resolve(this.lines.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the field application did not answer")), timeoutMs);
      this.waiting.push((line) => {
        clearTimeout(timer);
        line === null ? reject(new Error("the field application ended")) : resolve(line);
      });
    });
  }

  async request(message) {
    this.child.stdin.write(`${JSON.stringify(message)}\n`);
    const answer = JSON.parse(await this.nextLine());
    if (answer.error) throw new Error(`field application: ${answer.error} for ${JSON.stringify(message)}`);
    return answer;
  }

  report() {
    return this.request({ op: "report" });
  }

  async text(field) {
    return (await this.report()).fields[field]?.text;
  }

  async set(field, text, caret = [...text].length) {
    await this.request({ op: "set", field, text });
    await this.request({ op: "select", field, start: caret, end: caret });
  }

  // Makes the window the active one with `field` focused, as a click would.
  async focus(field) {
    await this.request({ op: "focus", field });
    await waitFor(`the field application's ${field} focused`, async () => {
      const report = await this.report();
      if (report.active && report.focus === field) return true;
      // Openbox may refuse a present from a program without a user's event.
      execFileSync("xdotool", ["windowactivate", String(report.window)], { stdio: "ignore" });
      await this.request({ op: "focus", field });
      return false;
    });
  }

  async waitForText(field, accept, what = `the text of ${field}`, timeoutMs = 30000) {
    return waitFor(what, async () => {
      const text = await this.text(field);
      return accept(text) ? text : null;
    }, timeoutMs);
  }

  async quit() {
    if (this.child.exitCode !== null) return;
    await this.request({ op: "quit" }).catch(() => undefined);
  }
}

const clipboardOwners = new Set();

// Puts `text` on the clipboard with xclip as the owner, another program as a
// user's would be; xclip serves it until something else takes the clipboard.
// It runs in the foreground, with no output that ctest would wait on, until
// the clipboard is taken or the program's folders are cleaned up.
export async function setClipboard(env, text) {
  const child = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], { env, stdio: ["pipe", "ignore", "ignore"] });
  clipboardOwners.add(child);
  child.on("exit", () => clipboardOwners.delete(child));
  child.stdin.end(text);
  await waitFor("the clipboard to hold the text", () => readClipboard(env) === text, 10000);
}

// The clipboard's text as another program reads it, or null when nobody owns it.
export function readClipboard(env, target = "UTF8_STRING") {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", target], { env, encoding: "utf8", timeout: 5000, stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null;
  }
}

// 16 kHz mono signed 16-bit speech of `sentence` from flite's kal16 voice,
// which the reference engine recognises well; made once per sentence.
export function speechFile(program, sentence) {
  const name = sentence.replace(/[^a-z0-9]+/gi, "-").slice(0, 60);
  const raw = join(program.base, `speech-${name}.raw`);
  if (existsSync(raw)) return raw;
  const wav = join(program.base, `speech-${name}.wav`);
  execFileSync("flite", ["-voice", "kal16", "-t", sentence, "-o", wav], { stdio: "ignore", timeout: 30000 });
  execFileSync("sox", ["-q", wav, "-t", "raw", "-r", "16000", "-c", "1", "-e", "signed", "-b", "16", raw], { stdio: "ignore", timeout: 30000 });
  return raw;
}

let played = 0;

// Queues a raw file on the virtual microphone; resolves once it was played.
export async function playIntoMicrophone(raw, timeoutMs = 30000) {
  const queue = micQueue();
  const name = `e2e-${process.pid}-${String(played++).padStart(4, "0")}`;
  copyFileSync(raw, join(queue, `${name}.part`));
  renameSync(join(queue, `${name}.part`), join(queue, `${name}.raw`));
  await waitFor("the speech to be played", () => existsSync(join(queue, `${name}.raw.done`)), timeoutMs);
  rmSync(join(queue, `${name}.raw.done`), { force: true });
}

// The test tray: owns the watcher's name on the desktop's bus and clicks
// the registered item's menu entries.
export class TrayHost {
  constructor(env) {
    this.child = spawn(tools().trayHost, [], { env, stdio: ["pipe", "pipe", "inherit"] });
    this.lines = [];
    this.waiting = null;
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      this.lines.push(line);
      this.waiting?.();
    });
  }

  async line(prefix, timeoutMs = 30000) {
    return waitFor(`the tray's "${prefix}"`, () => {
      const index = this.lines.findIndex((l) => l.startsWith(prefix) || l.startsWith("error"));
      if (index < 0) return null;
      const [found] = this.lines.splice(index, 1);
      if (found.startsWith("error")) throw new Error(found);
      return found;
    }, timeoutMs);
  }

  async send(command, answer) {
    this.child.stdin.write(`${command}\n`);
    return this.line(answer);
  }

  // Clicks the menu entry labelled with one of `labels` once the menu has it.
  async click(labels) {
    const id = await waitFor(`the menu's "${labels[0]}" entry`, async () => {
      const layout = JSON.parse((await this.send("layout", "layout")).slice("layout ".length));
      return menuEntry(layout, labels);
    });
    await this.send(`click ${id}`, "clicked");
  }

  end() {
    this.child.stdin.end();
  }
}

// The id of the menu node labelled with one of `labels`, or null.
export function menuEntry(node, labels) {
  if (labels.includes(node.props?.label)) return node.id;
  for (const child of node.children ?? []) {
    const found = menuEntry(child, labels);
    if (found !== null) return found;
  }
  return null;
}

// Records the named native events in the page, with the page's clock, into
// window.__e2eEvents; `events(session)` reads them.
export async function recordEvents(session, names) {
  const answer = await session.call(
    `window.__e2eEvents = window.__e2eEvents || [];
     for (const name of a[0]) {
       await window.__tovrelinShell.listen(name, (event) => window.__e2eEvents.push({ name, payload: event.payload, at: performance.now() }));
     }
     return true;`,
    names,
  );
  if (!answer.ok) throw new Error(`cannot listen to ${names.join(", ")}: ${answer.message}`);
}

export function events(session, name) {
  return session.run("return (window.__e2eEvents || []).filter((e) => !arguments[0] || e.name === arguments[0]);", name ?? null);
}

// Waits until the native side says the recording runs (a dictation-state of
// "recording" after `since` events) and then for the meter's first report,
// which comes once the capture delivers audio.
export async function waitForRecording(session, since = 0, timeoutMs = 30000) {
  await waitFor("the recording to start", async () => {
    const list = (await events(session)).slice(since);
    const recording = list.findIndex((e) => e.name === "dictation-state" && e.payload?.state === "recording");
    return recording >= 0 && list.slice(recording).some((e) => e.name === "dictation-signal");
  }, timeoutMs);
}

// Waits until the meter has heard speech and then half a second of quiet,
// in reports from `since` on (the page's clock).
export async function waitForQuiet(session, since, timeoutMs = 15000) {
  await waitFor("the end of the speech", async () => {
    const list = (await events(session, "dictation-signal")).filter((e) => e.at >= since);
    return list.some((e) => e.payload?.speechSeconds > 0.3 && e.payload?.secondsSinceSpeech >= 0.5);
  }, timeoutMs);
}

// Waits until the native side reports the installed engine as ready.
export async function waitForEngine(session, timeoutMs = 30000) {
  await waitFor("the engine to be ready", async () => {
    const answer = await session.invoke("whisper_model_status", {});
    return answer.ok && answer.value?.state === "ready";
  }, timeoutMs);
}

export function keyDown(combination = SHORTCUT.xdotool) {
  execFileSync("xdotool", ["keydown", combination], { stdio: "ignore" });
}

export function keyUp(combination = SHORTCUT.xdotool) {
  execFileSync("xdotool", ["keyup", combination], { stdio: "ignore" });
}

export function tap(combination) {
  execFileSync("xdotool", ["key", combination], { stdio: "ignore" });
}

// Presses until a recording starts. The page registers the shortcut only
// once it has read the library (a press before that goes to the focused
// window), and refuses to start until it knows the microphone and the
// engine; so a press that was not heard, or heard but refused, is taken back
// (`undo`) and made again.
async function pressUntilRecording(session, press, undo) {
  const requests = () => session.run("return (window.__tovrelinTriggerRequests || []).length;");
  for (let attempt = 0; attempt < 30; attempt += 1) {
    const before = await requests();
    const since = (await events(session)).length;
    trace(`press ${attempt + 1}`);
    press();
    try {
      await waitFor("the press to reach the page", async () => (await requests()) > before, 1000);
    } catch {
      undo();
      continue;
    }
    trace("the press was heard");
    try {
      await waitForRecording(session, since, attempt === 0 ? 10000 : 20000);
      trace("recording");
      return;
    } catch {
      trace(`no recording; events: ${JSON.stringify((await events(session)).slice(since).slice(-5))}`);
      undo();
      tap("Escape");
    }
  }
  throw new Error("no press of the shortcut started a recording");
}

// Escape, until the page has been asked to cancel: the program watches
// Escape only while a dictation runs, from a thread that starts with it.
async function escapeUntilHeard(session) {
  const cancels = () => session.run("return (window.__tovrelinTriggerRequests || []).filter((r) => r === 'cancelDictation').length;");
  const before = await cancels();
  for (let attempt = 0; attempt < 10; attempt += 1) {
    trace(`Escape ${attempt + 1}`);
    tap("Escape");
    try {
      await waitFor("the cancel request", async () => (await cancels()) > before, 1000);
      return;
    } catch {
      // Not heard yet.
    }
  }
  throw new Error("Escape never reached the page");
}

// Starts a dictation with the shortcut, held down ("hold") or pressed once
// ("toggle"), and resolves once it records.
export async function startDictation(session, press = "toggle", combination = SHORTCUT.xdotool) {
  await pressUntilRecording(session, () => (press === "hold" ? keyDown(combination) : tap(combination)), () => {
    if (press === "hold") keyUp(combination);
  });
}

// One dictation through the shortcut: the press, the speech once the
// recording runs, then `finish` ("hold": the release; "toggle": a second
// press; "escape": Escape, which cancels, for a dictation started by a press
// in toggle mode), with the test combination or `combination` (xdotool's
// spelling). Resolves with the time (Date.now()) of the finishing key.
export async function dictate(session, sentence, program, finish = "hold", combination = SHORTCUT.xdotool) {
  await startDictation(session, finish === "hold" ? "hold" : "toggle", combination);
  const heard = await session.run("return performance.now();");
  await playIntoMicrophone(speechFile(program, sentence));
  trace("played");
  await waitForQuiet(session, heard);
  trace(`quiet; ${finish}; requests ${JSON.stringify(await session.run("return window.__tovrelinTriggerRequests;"))}`);
  const at = Date.now();
  if (finish === "hold") keyUp(combination);
  else if (finish === "toggle") tap(combination);
  else await escapeUntilHeard(session);
  return at;
}

// Starts the program under WebDriver on the prepared folders, with the
// dictation's events recorded. `stop()` ends it through its session and
// waits until it has quit, so that nothing it writes outlives the test.
// `driverOptions` go to Driver.start (the program's log, say).
export async function startProgram(program, programPath, driverPath, recorded = ["dictation-state", "dictation-signal", "transcription-final"], driverOptions = {}) {
  const driver = await Driver.start(driverPath, program.env, driverOptions);
  let session;
  try {
    session = await Session.open(driver, programPath);
    await recordEvents(session, recorded);
  } catch (error) {
    driver.kill();
    throw error;
  }
  return {
    driver,
    session,
    // Ends the program and waits until its process is gone, so that the
    // next one on this desktop finds the shortcut's grab free; answers
    // whether it quit by itself.
    async stop() {
      const pid = busNameOwnerPid(program.env, program.busName);
      // The keyring is the desktop's: the next test starts signed out.
      if (program.signedIn) await session.invoke("clear_session").catch(() => undefined);
      await session.close().catch(() => undefined);
      trace(`stopping ${pid}`);
      let quit = true;
      try {
        await waitFor("the program to quit", () => !ownsBusName(program.env, program.busName) && (pid === null || !existsSync(`/proc/${pid}`)), 60000);
      } catch {
        // A program left running would keep its grabs from the next tests.
        quit = false;
        if (pid !== null) process.kill(pid, "SIGKILL");
        console.log(`# the program did not quit with its session; killed`);
      }
      driver.kill();
      return quit;
    },
  };
}

// The process that owns a bus name, or null.
export function busNameOwnerPid(env, name) {
  try {
    const answer = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetConnectionUnixProcessID", `string:${name}`], { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    const found = /uint32 (\d+)/.exec(answer);
    return found ? Number(found[1]) : null;
  } catch {
    return null;
  }
}

// Whether the program still owns its bus name (it quits with its session).
export function ownsBusName(env, name) {
  const answer = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", `string:${name}`], { env, encoding: "utf8" });
  return /boolean true/.test(answer);
}

// The paste slot's combination in the checks that speak from the press: a
// tap of it is heard by the page (as a re-insertion request, which an empty
// history answers with a notice) once the shortcuts are registered, without
// starting a dictation. Give it as `pasteShortcuts: [PROBE_SHORTCUT.stored]`.
export const PROBE_SHORTCUT = { stored: "Maj+Ctrl+F11", xdotool: "ctrl+shift+F11" };

// Taps the probe until the page hears it: the shortcuts are then registered,
// so that the next press of the dictation shortcut is the user's first.
export async function waitForShortcuts(session, timeoutMs = 30000) {
  const heard = async () => (await session.run("return (window.__tovrelinTriggerRequests || []).filter((r) => r === 'reinsertLastDictation').length;")) > 0;
  const giveUp = Date.now() + timeoutMs;
  while (!(await heard())) {
    if (Date.now() > giveUp) throw new Error("the shortcuts were never registered");
    tap(PROBE_SHORTCUT.xdotool);
    await waitFor("the probe to reach the page", heard, 1000).catch(() => undefined);
  }
}

// The words of `sentence` that `text` kept, in order (the longest common
// subsequence of the two word lists).
export function keptWords(sentence, text) {
  const words = (t) => (t ?? "").toLowerCase().replace(/[^a-z' ]/g, " ").split(/\s+/).filter(Boolean);
  const want = words(sentence);
  const got = words(text);
  let row = new Array(got.length + 1).fill(0);
  for (const word of want) {
    const next = [0];
    for (let j = 1; j <= got.length; j += 1) next[j] = word === got[j - 1] ? row[j - 1] + 1 : Math.max(row[j], next[j - 1]);
    row = next;
  }
  return { kept: row[got.length], of: want.length };
}

// The reference engine hears flite's voice with a few per cent of word
// errors, more on a loaded machine: the sentence's words in order with at
// most three missed or misheard is the whole sentence, while a recording that
// opened late loses the first words and more.
export function wholeSentence(sentence, text) {
  const { kept, of } = keptWords(sentence, text);
  return kept >= of - 3;
}

// One dictation spoken from the press, as people do: the shortcut goes down
// and the speech starts at once, without waiting for anything the program
// shows; the key comes up once the meter has heard the speech end. The
// shortcuts must be registered (waitForShortcuts): a press is never made
// twice. Answers the times (Date.now()) of the press and of the release.
export async function dictateFromPress(session, sentence, program) {
  const raw = speechFile(program, sentence);
  const requests = () => session.run("return (window.__tovrelinTriggerRequests || []).length;");
  const before = await requests();
  const since = await session.run("return performance.now();");
  const pressedAt = Date.now();
  keyDown();
  const played = playIntoMicrophone(raw);
  await waitFor("the press to reach the page", async () => (await requests()) > before, 10000);
  await played;
  trace("played");
  // The meter's report of the speech's end; a capture that opened after the
  // speech heard none, and is let go a second after the speech was played.
  const playedAt = await session.run("return performance.now();");
  await waitFor("the end of the speech", async () => {
    const list = (await events(session, "dictation-signal")).filter((e) => e.at >= since);
    return list.some((e) => (e.payload?.speechSeconds > 0.3 && e.payload?.secondsSinceSpeech >= 0.5) || (e.at >= playedAt + 1000 && !(e.payload?.speechSeconds > 0.3)));
  }, 60000);
  const releasedAt = Date.now();
  keyUp();
  return { pressedAt, releasedAt };
}
