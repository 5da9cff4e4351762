// The bridge and the data folder under attack from the real page: bodies too
// deep, too large or with very many keys, calls from an opaque-origin frame,
// store and engine files replaced by links, FIFOs and devices, leftovers of a
// killed writer, and a private temporary folder that is not ours.
// Usage: node bridge.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, expectEqual, removeAfterQuit, runTests, waitFor } from "./webdriver.mjs";

const [program, driverPath] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-bridge-e2e-"));
const instance = `bridge${process.pid}`;
const data = join(base, "data", "ai.tovrelin.desktop");
const halvenor = join(data, "Halvenor");
const temp = join(base, "tmp");
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: instance,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
  TMPDIR: temp,
};
mkdirSync(temp);
const uid = process.getuid();

// A second call held up longer than this fails: the fault made it 10 to 14 s
// on a quiet machine, the mend well under a second; the bound leaves room for
// a machine shared by many test runs. The measured figure is printed.
const secondCallBoundMs = 5000;
// A tiny call behind a 30 MB body of its own window waits, by design, for
// that body to be handed over and read: the webview's own copy of 30 MB
// alone took 4 to 7 s at a load of 15 to 50 on eight cores, against 0.3 s
// quiet. The fault this catches made it 10 to 14 s on a quiet machine.
const largeBodyBoundMs = 9000;

// Runs a body through fetch itself, so that the page's own JSON writer (which
// recurses) is not what is tested.
function rawCall(session, command, body, contentType = "application/json") {
  return session.call(
    `const response = await fetch("ipc://localhost/" + encodeURIComponent(a[0]), { method: "POST", headers: { "Content-Type": a[2] }, body: a[1] });
     return { status: response.status, body: await response.json() };`,
    command,
    body,
    contentType,
  );
}

// Starts the program without automation under its own instance and answers
// its standard error once `wanted` shows there (the process is killed).
function stderrOfRun(extraEnv, wanted) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [], { env: { ...env, TOVRELIN_AUTOMATION: "0", ...extraEnv }, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no "${wanted}" on stderr: ${stderr}`));
    }, 30000);
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      if (stderr.includes(wanted)) {
        clearTimeout(timer);
        child.kill("SIGKILL");
        resolve(stderr);
      }
    });
  });
}

let driver = null;

async function main() {
  // What a writer killed mid-write left from an earlier run, beside files of
  // the user's that only look alike.
  mkdirSync(halvenor, { recursive: true });
  writeFileSync(join(halvenor, ".tovrelin-partial-k1ll3dwr1t3r"), "half a library");
  writeFileSync(join(data, ".tovrelin-partial-0123456789ab"), "half a store");
  writeFileSync(join(halvenor, "library.json"), JSON.stringify({ library: { version: 3 } }));
  writeFileSync(join(halvenor, "tovrelin-partial-notes.txt"), "the user's");

  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);
  const mainHandle = (await session.handles())[0];

  await check("a killed writer's leftovers are swept at start, nothing else", async () => {
    expectEqual(existsSync(join(halvenor, ".tovrelin-partial-k1ll3dwr1t3r")), false, "leftover in Halvenor");
    expectEqual(existsSync(join(data, ".tovrelin-partial-0123456789ab")), false, "leftover in the data folder");
    expectEqual(readFileSync(join(halvenor, "tovrelin-partial-notes.txt"), "utf8"), "the user's", "look-alike kept");
    expectEqual(JSON.parse(readFileSync(join(halvenor, "library.json"), "utf8")), { library: { version: 3 } }, "store kept");
  });

  await check("a body nested 50,000 deep is refused and the program keeps running", async () => {
    const deep = "[".repeat(50000) + "]".repeat(50000);
    const refusal = { status: 400, body: "invalid JSON body: nested deeper than 128 levels" };
    expectEqual(await rawCall(session, "plugin:event|emit", `{"event":"deep","payload":${deep}}`), { ok: true, value: refusal }, "emit");
    expectEqual(await rawCall(session, "plugin:store|set", `{"rid":1,"key":"library","value":${deep}}`), { ok: true, value: refusal }, "store set");
    expectEqual(await rawCall(session, "copy_text", `{"text":${deep}}`), { ok: true, value: refusal }, "own command");
    expectEqual(await session.invoke("plugin:app|version"), { ok: true, value: "1.3.0" }, "still answering");
  });

  await check("a body over the cap is refused unread and the program keeps running", async () => {
    // Handing 32 MiB to the program takes the webview a while on a busy
    // machine: this one call gets longer than the others.
    await driver.request("POST", `/session/${session.id}/timeouts`, { script: 180000 });
    const script = `const done = arguments[arguments.length - 1];
      (async () => {
        const body = new Uint8Array(32 * 1024 * 1024 + 1);
        const response = await fetch("ipc://localhost/plugin%3Aevent%7Cemit", { method: "POST", headers: { "Content-Type": "application/octet-stream" }, body });
        return { status: response.status, body: await response.json() };
      })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, message: String(e) }));`;
    const answer = await driver.request("POST", `/session/${session.id}/execute/async`, { script, args: [] }, 180000);
    expectEqual(answer, { ok: true, value: { status: 413, body: "request body larger than 33554432 bytes" } }, "over the cap");
    expectEqual(await session.invoke("plugin:app|version"), { ok: true, value: "1.3.0" }, "still answering");
  });

  await check(`a 100,000-key body never holds a second call up for more than ${secondCallBoundMs} ms`, async () => {
    const answer = await session.call(`const s = window.__tovrelinShell;
      const dir = await s.invoke("plugin:path|resolve_directory", { directory: "appData" });
      const path = await s.invoke("plugin:path|join", { paths: [dir, "Halvenor", "wide.json"] });
      const rid = await s.invoke("plugin:store|load", { path, options: { defaults: {}, autoSave: false } });
      const value = {};
      for (let i = 0; i < 100000; i++) value["key" + i] = i;
      const body = JSON.stringify({ rid, key: "wide", value });
      const started = performance.now();
      const first = fetch("ipc://localhost/plugin%3Astore%7Cset", { method: "POST", headers: { "Content-Type": "application/json" }, body });
      await s.invoke("plugin:app|version");
      const second = performance.now() - started;
      const firstStatus = (await first).status;
      const firstDone = performance.now() - started;
      const keys = await s.invoke("plugin:store|length", { rid });
      const stored = await s.invoke("plugin:store|get", { rid, key: "wide" });
      return { bytes: body.length, second, firstDone, firstStatus, keys, count: Object.keys(stored[0]).length, last: stored[0].key99999 };`);
    if (!answer.ok) throw new Error(JSON.stringify(answer));
    const { bytes, second, firstDone, ...rest } = answer.value;
    console.log(`# ${bytes}-byte body of 100,000 keys: second call answered after ${Math.round(second)} ms, the body itself after ${Math.round(firstDone)} ms`);
    expectEqual(rest, { firstStatus: 200, keys: 1, count: 100000, last: 99999 }, "the wide value");
    if (second > secondCallBoundMs) throw new Error(`the second call waited ${Math.round(second)} ms`);
  });

  await check(`a 30 MB text-file write lands whole and never holds a tiny call of its window up for more than ${largeBodyBoundMs} ms`, async () => {
    const path = join(base, "large.txt");
    const answer = await session.call(`const s = window.__tovrelinShell;
      const body = JSON.stringify({ path: ${JSON.stringify(path)}, contents: "a".repeat(30000000) + "\\n\\"é" });
      const started = performance.now();
      const first = fetch("ipc://localhost/write_text_file", { method: "POST", headers: { "Content-Type": "application/json" }, body });
      await s.invoke("plugin:app|version");
      const second = performance.now() - started;
      const firstStatus = (await first).status;
      return { second, firstDone: performance.now() - started, firstStatus };`);
    if (!answer.ok) throw new Error(JSON.stringify(answer));
    const { second, firstDone, firstStatus } = answer.value;
    console.log(`# 30 MB text-file write: tiny call answered after ${Math.round(second)} ms, the write after ${Math.round(firstDone)} ms`);
    expectEqual(firstStatus, 200, "the write");
    const written = readFileSync(path, "utf8");
    expectEqual([written.length, written.slice(-4)], [30000003, 'a\n"é'], "the file");
    if (second > largeBodyBoundMs) throw new Error(`the tiny call waited ${Math.round(second)} ms`);
  });

  await check("an opaque-origin frame of our own page reaches no command, by POST or GET", async () => {
    await session.call(`const frame = document.createElement("iframe");
      frame.id = "sandboxed";
      frame.setAttribute("sandbox", "allow-scripts");
      frame.src = "/sandboxed-probe.html";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      document.body.appendChild(frame);
      await loaded;
      return true;`);
    const element = await session.run(`return document.getElementById("sandboxed");`);
    await driver.request("POST", `/session/${session.id}/frame`, { id: element });
    const probe = await session.call(`const url = "ipc://localhost/" + encodeURIComponent("plugin:test|touch");
      const outcomes = [];
      for (const init of [
        { method: "POST", mode: "no-cors", body: "{}" },
        { method: "GET", mode: "no-cors" },
        { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" },
      ]) {
        try {
          const response = await fetch(url, init);
          outcomes.push(response.type === "opaque" ? "opaque" : response.status);
        } catch {
          outcomes.push("blocked");
        }
      }
      return { origin: self.origin, outcomes };`);
    await driver.request("POST", `/session/${session.id}/frame`, { id: null });
    if (!probe.ok || probe.value.origin !== "null") throw new Error(`the frame is not opaque: ${JSON.stringify(probe)}`);
    expectEqual(await session.invoke("plugin:test|touches"), { ok: true, value: 0 }, "calls that got through");
    // The same call from the page itself does get through.
    expectEqual(await session.invoke("plugin:test|touch"), { ok: true, value: 1 }, "own page");
    await session.run(`document.getElementById("sandboxed").remove(); return true;`);
  });

  await check("store files through a link, a FIFO or a device are refused without waiting", async () => {
    const outside = join(base, "outside");
    mkdirSync(outside, { recursive: true });
    writeFileSync(join(outside, "s.json"), JSON.stringify({ secret: "outside" }));
    symlinkSync(outside, join(data, "Linked"));
    symlinkSync(join(outside, "s.json"), join(halvenor, "link.json"));
    execFileSync("mkfifo", [join(halvenor, "fifo.json")]);
    let device = true;
    try {
      execFileSync("mknod", [join(halvenor, "device.json"), "c", "1", "3"], { stdio: "ignore" });
    } catch {
      device = false;
      execFileSync("mkfifo", [join(halvenor, "device.json")]);
    }
    for (const name of ["Linked/s.json", "Halvenor/link.json", "Halvenor/fifo.json", "Halvenor/device.json"]) {
      const answer = await session.call(`const s = window.__tovrelinShell;
        const dir = await s.invoke("plugin:path|resolve_directory", { directory: "appData" });
        return await s.invoke("plugin:store|load", { path: dir + "/" + a[0], options: { defaults: {}, autoSave: false } });`, name);
      if (answer.ok || !answer.message.startsWith(`cannot read ${join(data, name)}`)) throw new Error(`${name}: ${JSON.stringify(answer)}`);
    }
    expectEqual(JSON.parse(readFileSync(join(outside, "s.json"), "utf8")), { secret: "outside" }, "outside file");
    if (!device) console.log("# no device node could be made here; a FIFO stood in");
  });

  await check("an engine whose install.json is a FIFO reads as not installed, promptly", async () => {
    const current = join(data, "whisper", "current");
    mkdirSync(current, { recursive: true });
    execFileSync("mkfifo", [join(current, "install.json")]);
    const answer = await session.invoke("whisper_model_status");
    expectEqual(answer.ok && answer.value.state, "missing", "status");
    rmSync(join(data, "whisper"), { recursive: true, force: true });
    symlinkSync(join(base, "outside"), join(data, "whisper"));
    expectEqual((await session.invoke("whisper_model_status")).value.state, "missing", "engine folder as a link");
  });

  await check("the private temporary folder is made 0700 and handed out", async () => {
    const answer = await session.invoke("plugin:path|resolve_directory", { directory: "temp" });
    expectEqual(answer, { ok: true, value: join(temp, `tovrelin-${uid}`) }, "temp");
    expectEqual(lstatSync(answer.value).mode & 0o777, 0o700, "mode");
  });

  await session.switchTo(mainHandle).catch(() => undefined);
  await session.close().catch(() => undefined);

  await check("a temporary folder with the wrong mode, owner or as a link is refused with a clear error", async () => {
    const cases = [
      ["mode", (folder) => { mkdirSync(folder); chmodSync(folder, 0o755); }, "is open to other users (mode 0755)"],
      ["owner", (folder) => { mkdirSync(folder, { mode: 0o700 }); chownSync(folder, uid + 1, process.getgid()); }, `belongs to another user (uid ${uid + 1})`],
      ["link", (folder) => { mkdirSync(`${folder}-real`, { mode: 0o700 }); symlinkSync(`${folder}-real`, folder); }, "is a symbolic link"],
    ];
    for (const [name, make, reason] of cases) {
      if (name === "owner" && uid !== 0) continue;
      const tmp = join(base, `tmp-${name}`);
      mkdirSync(tmp);
      const folder = join(tmp, `tovrelin-${uid}`);
      make(folder);
      const wanted = `[paths] the private temporary folder is refused: ${folder} ${reason}`;
      await stderrOfRun({ TMPDIR: tmp, TOVRELIN_TEST_INSTANCE: `${instance}${name}` }, wanted);
    }
  });
}

await runTests(main, async () => {
  driver?.kill();
  // Each run is killed once it has spoken; its web process may still be
  // writing its caches into the folders as it closes.
  for (const name of ["mode", "owner", "link"]) await removeAfterQuit(join(base, `tmp-${name}`), `${instance}${name}`);
  await removeAfterQuit(base, instance);
});
