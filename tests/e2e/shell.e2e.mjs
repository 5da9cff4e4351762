// End-to-end tests of the real program, driven through WebKitWebDriver.
// Usage: node shell.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, mkdtempSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, expectEqual, removeAfterQuit, runTests, waitFor } from "./webdriver.mjs";

const [program, driverPath] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-e2e-"));
const instance = `e2e${process.pid}`;
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: instance,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};

function runProgram(args, extraEnv = {}) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env: { ...env, TOVRELIN_AUTOMATION: "0", ...extraEnv }, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

// The page purges the dictation audio its retention setting does not keep as
// it starts, which on a slow machine comes after the archive check plants
// its recording: this library keeps every recording.
const store = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor");
mkdirSync(store, { recursive: true });
writeFileSync(join(store, "library.json"), JSON.stringify({ library: { version: 3, settings: { dictationAudioRetention: "forever" } } }));

let driver = null;

async function main() {
  driver = await Driver.start(driverPath, env);
  let session = await Session.open(driver, program);
  let mainHandle = (await session.handles())[0];

  await check("launch to first painted frame is measured", async () => {
    const paint = await waitFor("a paint entry", () =>
      session.run(`const e = performance.getEntriesByType("paint");
        const p = e.find((x) => x.name === "first-contentful-paint") || e[0];
        return p ? { name: p.name, at: performance.timeOrigin + p.startTime } : null;`),
    );
    console.log(`# launch to ${paint.name}: ${Math.round(paint.at - session.started)} ms`);
  });

  await check("a command answers the page with its JSON", async () => {
    const answer = await session.invoke("load_session");
    if (answer.ok) {
      if (answer.value !== null && typeof answer.value !== "object") throw new Error(`unexpected answer ${JSON.stringify(answer)}`);
    } else if (typeof answer.code !== "string" || typeof answer.message !== "string") {
      throw new Error(`the rejection is no error record: ${JSON.stringify(answer)}`);
    }
    expectEqual(await session.invoke("no_such_command"), { ok: false, code: "unknown", message: "Command no_such_command not found" }, "unknown name");
  });

  await check("an argument error comes back as the exact rejection text", async () => {
    expectEqual(
      await session.invoke("copy_text", {}),
      { ok: false, code: "unknown", message: "invalid args `text` for command `copy_text`: command copy_text missing required key text" },
      "copy_text without text",
    );
  });

  await check("the audio archive commands reach real files under the data folder and keep names inside it", async () => {
    const halvenor = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor");
    const meetings = join(halvenor, "MeetingAudio");
    const dictations = join(halvenor, "DictationAudio");
    const exports = join(base, "exports");
    for (const folder of [meetings, dictations, exports]) mkdirSync(folder, { recursive: true });
    writeFileSync(join(meetings, "b.wav"), "B");
    writeFileSync(join(meetings, "a.wav"), "meeting A");
    writeFileSync(join(exports, "secret.txt"), "secret");
    symlinkSync(join(exports, "secret.txt"), join(meetings, "escape.wav"));
    const wav = Buffer.concat([Buffer.from("RIFF"), Buffer.alloc(40), Buffer.from([1, 0, 2, 0])]);
    writeFileSync(join(dictations, "entry.wav"), wav);

    expectEqual(await session.invoke("list_meeting_audio"), { ok: true, value: ["a.wav", "b.wav"] }, "list");
    expectEqual(await session.invoke("stage_meeting_audio", { fileName: "b.wav" }), { ok: true, value: null }, "stage");
    expectEqual(await session.invoke("list_staged_meeting_audio"), { ok: true, value: ["b.wav"] }, "staged");
    const destination = join(exports, "a copy.wav");
    expectEqual(await session.invoke("export_meeting_audio", { fileName: "a.wav", destination }), { ok: true, value: null }, "export");
    expectEqual(readFileSync(destination, "utf8"), "meeting A", "exported bytes");
    const escaped = await session.invoke("meeting_audio_exists", { fileName: "escape.wav" });
    expectEqual(escaped.code, "meetingAudioOutsideDirectory", "a link leading out");
    expectEqual(
      await session.invoke("remove_meeting_audio", { fileName: "../DictationAudio/entry.wav" }),
      { ok: false, code: "meetingAudioNameRejected", message: "Ce nom de fichier audio est refusé." },
      "a name leaving its folder",
    );
    const played = await session.call(
      `const bytes = await window.__tovrelinShell.invoke("read_dictation_audio", { fileName: "entry.wav" });
       return { raw: bytes instanceof Uint8Array, bytes: Array.from(bytes) };`,
    );
    expectEqual(played, { ok: true, value: { raw: true, bytes: Array.from(wav) } }, "raw bytes");
    expectEqual(await session.invoke("purge_dictation_audio", { maxAgeSeconds: 0 }), { ok: true, value: [] }, "purge");
    expectEqual(readFileSync(join(exports, "secret.txt"), "utf8"), "secret", "outside file untouched");
  });

  await check("plug-in calls from main run under the access tables", async () => {
    expectEqual(await session.invoke("plugin:app|version"), { ok: true, value: "1.3.0" }, "app version");
    expectEqual(
      await session.invoke("plugin:window|set_size"),
      { ok: false, code: "unknown", message: "Command plugin:window|set_size not allowed by ACL" },
      "set_size",
    );
    expectEqual(
      await session.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }),
      { ok: false, code: "unknown", message: "Not allowed to open url file:///etc/passwd" },
      "file URL",
    );
    const store = await session.call(`const s = window.__tovrelinShell;
      const dir = await s.invoke("plugin:path|resolve_directory", { directory: "appData" });
      const path = await s.invoke("plugin:path|join", { paths: [dir, "Halvenor", "library.json"] });
      const rid = await s.invoke("plugin:store|load", { path, options: { defaults: { library: { version: 3 } }, autoSave: false } });
      await s.invoke("plugin:store|set", { rid, key: "library", value: { version: 3, note: "kept" } });
      await s.invoke("plugin:store|save", { rid });
      await s.invoke("plugin:store|reload", { rid });
      return await s.invoke("plugin:store|get", { rid, key: "library" });`);
    expectEqual(store, { ok: true, value: [{ version: 3, note: "kept" }, true] }, "store round trip");
  });

  await check("an event emitted from a worker thread reaches both pages; the overlay may not close its window", async () => {
    expectEqual(await session.invoke("plugin:test|open_window", { label: "overlay", url: "overlay.html" }), { ok: true, value: null }, "open overlay");
    const overlayHandle = await waitFor("the overlay's browsing context", async () => (await session.handles()).find((h) => h !== mainHandle));
    const listen = `window.__seen = [];
      await window.__tovrelinShell.listen("e2e-ping", (e) => window.__seen.push(e.payload));
      return true;`;
    await session.switchTo(overlayHandle);
    await waitFor("the overlay's shell", () => session.run("return typeof window.__tovrelinShell === 'object';"));
    expectEqual(await session.call(listen), { ok: true, value: true }, "overlay listens");
    expectEqual(
      await session.invoke("plugin:window|close"),
      { ok: false, code: "unknown", message: "Command plugin:window|close not allowed by ACL" },
      "close from overlay",
    );
    expectEqual(
      await session.invoke("plugin:store|load", { path: "x.json" }),
      { ok: false, code: "unknown", message: "Command plugin:store|load not allowed by ACL" },
      "store from overlay",
    );
    await session.switchTo(mainHandle);
    expectEqual(await session.call(listen), { ok: true, value: true }, "main listens");
    await session.invoke("plugin:test|emit_from_worker", { event: "e2e-ping", payload: { n: 1, text: "é’" } });
    await waitFor("the event in main", async () => JSON.stringify(await session.run("return window.__seen;")) === '[{"n":1,"text":"é’"}]');
    await session.switchTo(overlayHandle);
    await waitFor("the event in the overlay", async () => JSON.stringify(await session.run("return window.__seen;")) === '[{"n":1,"text":"é’"}]');
    // The overlay's own event reaches the main page too.
    await session.call(`return window.__tovrelinShell.emit("e2e-ping", { from: "overlay" });`);
    await session.switchTo(mainHandle);
    await waitFor("the overlay's event in main", async () => (await session.run("return window.__seen.length;")) === 2);
  });

  await check("a fetch to an origin outside connect-src is blocked by the policy", async () => {
    const result = await session.call(`let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = { directive: e.effectiveDirective, blocked: e.blockedURI }; });
      let failed = false;
      try { await fetch("https://blocked.example.org/x"); } catch { failed = true; }
      for (let i = 0; i < 100 && !violation; i++) await new Promise((r) => setTimeout(r, 20));
      return { failed, violation };`);
    expectEqual(result, { ok: true, value: { failed: true, violation: { directive: "connect-src", blocked: "https://blocked.example.org/x" } } }, "blocked fetch");
  });

  await check("a second launch with a halvenor link reaches the first instance and exits 0", async () => {
    await session.switchTo(mainHandle);
    await session.call(`window.__links = [];
      await window.__tovrelinShell.listen("deep-link://new-url", (e) => window.__links.push(e.payload));
      return true;`);
    const second = await runProgram(["halvenor://auth/callback?code=42", "--other"]);
    expectEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, "second launch exit");
    await waitFor("the deep link", async () => JSON.stringify(await session.run("return window.__links;")) === '[["halvenor://auth/callback?code=42"]]');
  });

  await check("a second launch after main was closed (the overlay keeps the program running) creates main again", async () => {
    await session.switchTo(mainHandle);
    await session.invoke("plugin:window|close").catch(() => undefined);
    await waitFor("main to close", async () => !(await session.handles()).includes(mainHandle));
    const second = await runProgram([]);
    expectEqual(second.code, 0, "second launch exit");
    mainHandle = await waitFor("a new main window", async () => (await session.handles()).find((h) => h !== mainHandle && h !== undefined && h));
    const handles = await session.handles();
    if (handles.length !== 2) throw new Error(`expected main and overlay, got ${handles.length} windows`);
    let found = null;
    for (const handle of handles) {
      await session.switchTo(handle);
      const label = await waitFor("a page", () => session.run("return window.__tovrelinWindow && window.__tovrelinWindow.label;"));
      if (label === "main") found = handle;
    }
    if (!found) throw new Error("no window labelled main");
    mainHandle = found;
    await session.switchTo(mainHandle);
    await waitFor("the new main's shell", () => session.run("return typeof window.__tovrelinShell === 'object';"));
  });

  await check("local storage survives a restart", async () => {
    // A key of its own: the page mirrors the library's theme into
    // "tovrelin.theme" whenever its library loads, which may be after this.
    await session.run(`localStorage.setItem("tovrelin.e2e.kept", "light"); return true;`);
    await session.close();
    session = await Session.open(driver, program);
    mainHandle = (await session.handles())[0];
    expectEqual(await session.run(`return localStorage.getItem("tovrelin.e2e.kept");`), "light", "stored value");
  });

  await check("a failing set-up step stops the program with exit code 101", async () => {
    const failed = await runProgram([], { TOVRELIN_TEST_INSTANCE: `${instance}setup`, TOVRELIN_TEST_FAIL_SETUP: "1" });
    expectEqual(failed.code, 101, "exit code");
    if (!failed.stderr.includes("Failed to setup app: Impossible de créer l’icône de la barre des tâches.")) {
      throw new Error(`stderr: ${failed.stderr}`);
    }
  });

  await session.close().catch(() => undefined);
}

await runTests(main, async () => {
  driver?.kill();
  // The web process still writes its caches under `base` as it closes.
  await removeAfterQuit(base, instance);
});
