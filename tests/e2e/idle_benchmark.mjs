// Not run by ctest: what the real program costs at idle, side by side with a
// bare WebKitGTK window showing a static page (tools/bare_window), in one run
// on one desktop. For each, over its whole process tree (the program, its
// web and network processes): CPU and wake-ups over an idle period, PSS and
// USS at idle, and the time from the process's start to the page's first
// contentful paint. The program is measured on its sign-in screen (its
// e-mail field focused), its home screen, its settings with a field
// focused, and its home screen after a dictation with the reference engine.
// Run inside scripts/desktop-env from the source folder, after a build:
//   node tests/e2e/idle_benchmark.mjs build/tests/e2e/tovrelin-e2e-test-key /usr/bin/WebKitWebDriver [idle seconds] [screens]
// where screens is a comma-separated subset of sign-in,home,settings,dictation.
// The web process measures its own footprint every 120 s: an idle period of
// 120 s sees one measurement, a shorter one may see none. The summary gives
// CPU per 30 s whatever the period. The undriven program's launch, read
// through an inspector listening from its start, is set against the bare
// window started the same way.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const [programPath, driverPath, secondsArg = "30", screensArg = "sign-in,home,settings,dictation"] = process.argv.slice(2);
const idleSeconds = Number(secondsArg);
const screens = screensArg.split(",");
const build = resolve(dirname(programPath), "..", "..");
const source = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const bareWindow = process.env.TOVRELIN_BARE_WINDOW ?? join(build, "tools/bare_window/tovrelin-bare-window");
const defaults = {
  TOVRELIN_E2E_REFERENCE_ENGINE: join(build, "tools/reference_engine/tovrelin-reference-engine"),
  TOVRELIN_E2E_REFERENCE_MODEL: join(source, "tools/reference_engine/reference_model.txt"),
  TOVRELIN_E2E_SIGN_TOOL: join(build, "tools/manifest_sign/tovrelin-sign-manifest"),
  TOVRELIN_E2E_FIELD_APP: join(build, "tools/field_target/tovrelin-field-app"),
  TOVRELIN_E2E_CLIPBOARD_OWNER: join(build, "tools/field_target/tovrelin-clipboard-owner"),
  TOVRELIN_E2E_TRAY_HOST: join(build, "tools/dbus_fixtures/tovrelin-tray-host"),
};
for (const [name, value] of Object.entries(defaults)) process.env[name] ??= value;

const { Driver, Session, freePort, waitFor } = await import("./webdriver.mjs");
const { FieldApp, busNameOwnerPid, dictate, installReferenceEngine, prepareProgram, startProgram, storedHistory, waitForEngine } = await import("./dictation.mjs");

const TICKS_PER_SECOND = 100; // USER_HZ
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statFields(path) {
  const stat = readFileSync(path, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

// The process and all its descendants, by pid.
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(statFields(`/proc/${entry}/stat`)[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // A process that ended while we looked.
    }
  }
  const out = [];
  const pending = [root];
  while (pending.length) {
    const pid = pending.pop();
    out.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return out;
}

function name(pid) {
  return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
}

// CPU ticks of the process; and of each thread, its wake-ups (context
// switches) and its time on a CPU in nanoseconds. The ticks are charged a
// whole 10 ms to whichever thread runs when the clock ticks, so an idle
// process's few short wake-ups read as 0 or 10–30 ms: the idle figures add
// the threads' own run time instead.
function sample(pid) {
  const fields = statFields(`/proc/${pid}/stat`);
  const ticks = Number(fields[11]) + Number(fields[12]);
  const threads = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8");
      const count = (key) => Number(status.match(new RegExp(`^${key}:\\s*(\\d+)`, "m"))[1]);
      const runNs = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]);
      threads.set(tid, { name: readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim(), wakeups: count("voluntary_ctxt_switches") + count("nonvoluntary_ctxt_switches"), runNs });
    } catch {
      // A thread that ended while we looked.
    }
  }
  return { ticks, threads };
}

function sampleTree(root) {
  const out = new Map();
  for (const pid of processTree(root)) {
    try {
      out.set(pid, { name: name(pid), ...sample(pid) });
    } catch {
      // Ended while we looked.
    }
  }
  return out;
}

// CPU and wake-ups over the idle period, per process and in all; the
// threads named with the product word (the program's own) are counted apart.
async function idleCost(root) {
  const before = sampleTree(root);
  await sleep(idleSeconds * 1000);
  const after = sampleTree(root);
  const rows = [];
  let cpuMs = 0;
  let wakeups = 0;
  let ownWakeups = 0;
  for (const [pid, end] of after) {
    const start = before.get(pid) ?? { ticks: 0, threads: new Map() };
    let ms = 0;
    let processWakeups = 0;
    const busiest = [];
    for (const [tid, thread] of end.threads) {
      ms += (thread.runNs - (start.threads.get(tid)?.runNs ?? 0)) / 1e6;
      const count = thread.wakeups - (start.threads.get(tid)?.wakeups ?? 0);
      processWakeups += count;
      if (pid === root && Number(tid) !== pid && thread.name.startsWith("tovrelin-") && thread.name !== end.name) ownWakeups += count;
      busiest.push({ name: thread.name, count });
    }
    busiest.sort((a, b) => b.count - a.count);
    cpuMs += ms;
    wakeups += processWakeups;
    rows.push({ pid, name: end.name, ms, wakeups: processWakeups, busiest: busiest.slice(0, 4) });
  }
  return { cpuMs, wakeups, ownWakeups, rows };
}

// PSS, USS and anonymous memory of the tree at idle, in KiB.
function memory(root) {
  let pss = 0;
  let uss = 0;
  let anonymous = 0;
  const rows = [];
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kib = (key) => Number(rollup.match(new RegExp(`^${key}:\\s*(\\d+) kB`, "m"))?.[1] ?? 0);
      const row = { pid, name: name(pid), pss: kib("Pss"), uss: kib("Private_Clean") + kib("Private_Dirty"), anonymous: kib("Anonymous") };
      pss += row.pss;
      uss += row.uss;
      anonymous += row.anonymous;
      rows.push(row);
    } catch {
      // Ended, or not ours to read.
    }
  }
  return { pss, uss, anonymous, rows };
}

// When the process started, in milliseconds since the epoch.
function startedAt(pid) {
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  const bootMs = Date.now() - uptime * 1000;
  return bootMs + (Number(statFields(`/proc/${pid}/stat`)[19]) * 1000) / TICKS_PER_SECOND;
}

const FIRST_PAINT = `const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return paint ? performance.timeOrigin + paint.startTime : null;`;

function treeTicks(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      ticks += sample(pid).ticks;
    } catch {
      // Ended while we looked.
    }
  }
  return ticks;
}

// Waits until the whole tree has used at most 20 ms of CPU a second for
// three seconds in a row (at most 30 s), so that start-up work is not
// counted as idle.
async function settle(root) {
  const end = Date.now() + 30000;
  let last = treeTicks(root);
  let quiet = 0;
  while (quiet < 3 && Date.now() < end) {
    await sleep(1000);
    const now = treeTicks(root);
    quiet = now - last <= 2 ? quiet + 1 : 0;
    last = now;
  }
}

const results = [];

function report(title, root, cost, mem, paintMs) {
  console.log(`${title}:`);
  for (const row of cost.rows.sort((a, b) => b.ms - a.ms)) {
    const threads = row.busiest.map((t) => `${t.name} ${t.count}`).join(", ");
    console.log(`  ${row.name.padEnd(18)} ${String(row.pid).padStart(7)}  cpu ${row.ms.toFixed(1).padStart(7)} ms  wake-ups ${String(row.wakeups).padStart(6)}  (${threads})`);
  }
  for (const row of mem.rows) console.log(`  ${row.name.padEnd(18)} ${String(row.pid).padStart(7)}  PSS ${(row.pss / 1024).toFixed(1)} MiB  USS ${(row.uss / 1024).toFixed(1)} MiB  anon ${(row.anonymous / 1024).toFixed(1)} MiB`);
  const percent = (cost.cpuMs / (idleSeconds * 1000)) * 100;
  console.log(`  total over ${idleSeconds} s: cpu ${cost.cpuMs.toFixed(1)} ms (${percent.toFixed(3)} % of a core), ${cost.wakeups} wake-ups, own threads ${cost.ownWakeups}; PSS ${(mem.pss / 1024).toFixed(1)} MiB, USS ${(mem.uss / 1024).toFixed(1)} MiB${paintMs === undefined ? "" : `; first paint ${paintMs.toFixed(0)} ms after launch`}`);
  results.push({ title, cpuMs: cost.cpuMs, pss: mem.pss, uss: mem.uss, paintMs, ownWakeups: cost.ownWakeups });
}

// The bare window's first paint, as milliseconds after its launch; with
// `inspector`, started with an inspector listening as the undriven program
// is, which costs a launch some 20 ms. Returns the running window.
async function startBare(title, inspector) {
  const base = mkdtempSync(join(tmpdir(), "tovrelin-bare-"));
  const env = { ...process.env, XDG_DATA_HOME: join(base, "data"), XDG_CACHE_HOME: join(base, "cache"), XDG_CONFIG_HOME: join(base, "config"), MESA_SHADER_CACHE_DISABLE: "true" };
  if (inspector) env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${await freePort()}`;
  const child = spawn(bareWindow, [], { env, stdio: ["ignore", "pipe", "inherit"] });
  const stop = () => {
    child.kill();
    rmSync(base, { recursive: true, force: true });
  };
  try {
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    const [, painted, navigation] = await waitFor("the bare window's first paint", () => /first-paint ([\d.]+) navigation ([\d.]+)/.exec(output), 60000);
    console.log(`# ${title}: the page's navigation started ${(Number(navigation) - startedAt(child.pid)).toFixed(0)} ms after launch, its first paint ${(Number(painted) - Number(navigation)).toFixed(0)} ms later`);
    return { pid: child.pid, paintMs: Number(painted) - startedAt(child.pid), stop };
  } catch (e) {
    stop();
    throw e;
  }
}

async function measureBare() {
  const bare = await startBare("bare window", false);
  try {
    await settle(bare.pid);
    const mem = memory(bare.pid);
    report("bare window", bare.pid, await idleCost(bare.pid), mem, bare.paintMs);
  } finally {
    bare.stop();
  }
}

async function withProgram(title, options, body) {
  const program = prepareProgram(title.replace(/[^a-z]/gi, ""), options);
  let running = null;
  let field = null;
  try {
    if (options.engine) {
      installReferenceEngine(program);
      field = await FieldApp.start(program.env);
    }
    running = await startProgram(program, programPath, driverPath);
    const pid = await waitFor("the program's process", () => busNameOwnerPid(program.env, program.busName));
    const painted = await waitFor("the first paint", () => running.session.run(FIRST_PAINT), 30000);
    const navigation = await running.session.run("return performance.timeOrigin;");
    console.log(`# ${title}: the page's navigation started ${(navigation - startedAt(pid)).toFixed(0)} ms after launch, its first paint ${(painted - navigation).toFixed(0)} ms later`);
    await body({ program, session: running.session, pid, field, paintMs: painted - startedAt(pid) });
  } finally {
    await running?.stop();
    await field?.quit();
    program.cleanup();
  }
}

// A focused field's caret blinks until the page has been left alone for
// this long (web/src/shell/caret-rest.ts): idle starts after it.
const CARET_REST_MS = 10000;

// `paintMs` is a number, or a function that reads it once the idle period is over.
async function measureProgram(title, pid, paintMs) {
  await sleep(CARET_REST_MS + 1000);
  await settle(pid);
  const mem = memory(pid);
  const cost = await idleCost(pid);
  report(title, pid, cost, mem, typeof paintMs === "function" ? await paintMs() : paintMs);
}

// The program started as a user starts it, on its sign-in screen, whose
// e-mail field takes the focus; ended by SIGTERM. Its launch figure is the
// one a user sees, with no driver's session set up as the page loads: its
// inspector listens from the start, but a driver attaches only after the
// idle period, to read the page's own paint timing.
async function measureUndriven(title) {
  const yardstick = await startBare("bare window, an inspector listening", true);
  yardstick.stop();
  const program = prepareProgram("undriven", {});
  const inspector = `127.0.0.1:${await freePort()}`;
  const env = { ...program.env, TOVRELIN_AUTOMATION: "1", WEBKIT_INSPECTOR_SERVER: inspector };
  const child = spawn(programPath, [], { env, stdio: ["ignore", "ignore", "inherit"] });
  let driver = null;
  const readPaint = async () => {
    driver = await Driver.start(driverPath, env, { args: [`--target=${inspector}`] });
    const value = await driver.request("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {} } } }, 60000);
    const session = new Session(driver, value.sessionId, Date.now());
    const painted = await waitFor("the first paint", () => session.run(FIRST_PAINT), 30000);
    const navigation = await session.run("return performance.timeOrigin;");
    console.log(`# ${title}: the page's navigation started ${(navigation - startedAt(child.pid)).toFixed(0)} ms after launch, its first paint ${(painted - navigation).toFixed(0)} ms later`);
    return painted - startedAt(child.pid);
  };
  try {
    await waitFor("the program's bus name", () => busNameOwnerPid(program.env, program.busName) === child.pid, 60000);
    await measureProgram(title, child.pid, readPaint);
    results.at(-1).yardstickMs = yardstick.paintMs;
  } finally {
    driver?.child.kill();
    child.kill("SIGTERM");
    await waitFor("the program to end", () => child.exitCode !== null || child.signalCode !== null, 30000).catch(() => child.kill("SIGKILL"));
    program.cleanup();
  }
}

const clickNav = (session, pattern) =>
  session.run(
    `const found = [...document.querySelectorAll("button.nav-item")].find((e) => new RegExp(arguments[0], "i").test(e.title));
     if (!found) return false;
     found.click();
     return true;`,
    pattern,
  );

// The first text field shown on the page, marked so that the driver can click it.
const markTextField = (session) =>
  session.run(`const found = [...document.querySelectorAll("input[type=text], input:not([type]), input[type=email], input[type=search], textarea")]
      .find((e) => e.offsetParent !== null && !e.disabled && !e.readOnly);
    if (!found) return false;
    found.setAttribute("data-idle-benchmark", "");
    return true;`);

try {
  await measureBare();
  if (screens.includes("sign-in")) {
    await withProgram("sign-in", {}, async ({ session, pid, paintMs }) => {
      const focused = await waitFor("the focused e-mail field", () => session.run("return document.activeElement && document.activeElement.tagName === 'INPUT' ? document.activeElement.type : null;"));
      console.log(`# sign-in screen: focused field of type ${focused}`);
      await measureProgram("sign-in screen, e-mail field focused (driven)", pid, paintMs);
    });
    // The same screen without a WebDriver session, as a user runs it.
    await measureUndriven("sign-in screen, e-mail field focused (no driver)");
  }
  if (screens.includes("home") || screens.includes("settings")) {
    await withProgram("home", { signedIn: true }, async ({ session, pid, paintMs }) => {
      await waitFor("the home screen", () => session.run("return document.querySelector('button.nav-item') !== null;"), 30000);
      if (screens.includes("home")) await measureProgram("home screen", pid, paintMs);
      if (screens.includes("settings")) {
        await waitFor("the settings page", () => clickNav(session, "settings|paramètres"));
        await waitFor("a text field in the settings", () => markTextField(session));
        await session.click("[data-idle-benchmark]");
        const focused = await session.run("return document.activeElement && document.activeElement.hasAttribute('data-idle-benchmark');");
        console.log(`# settings page: field focused ${focused}`);
        await measureProgram("settings, a field focused", pid);
      }
    });
  }
  if (screens.includes("dictation")) {
    await withProgram("dictation", { signedIn: true, engine: true, settings: { shortcutMode: "hold" } }, async ({ program, session, pid, field }) => {
      await waitForEngine(session);
      await field.focus("line");
      const entries = storedHistory(program).length;
      await dictate(session, "please send the report to the team", program, "hold");
      await waitFor("the history entry", () => storedHistory(program).length > entries, 60000);
      await measureProgram("home screen after a dictation", pid);
    });
  }
} finally {
  const bare = results.find((r) => r.title === "bare window");
  if (bare) {
    console.log("summary (× the bare window):");
    for (const r of results) {
      const against = r.yardstickMs === undefined ? "" : ", against the bare window with an inspector listening";
      const paint = r.paintMs === undefined ? "" : `  first paint ${r.paintMs.toFixed(0)} ms (${(r.paintMs / (r.yardstickMs ?? bare.paintMs)).toFixed(2)}×${against})`;
      console.log(
        `  ${r.title.padEnd(38)} cpu ${((r.cpuMs * 30) / idleSeconds).toFixed(1).padStart(7)} ms per 30 s (${(r.cpuMs / Math.max(bare.cpuMs, 0.1)).toFixed(2)}×)  PSS ${(r.pss / 1024).toFixed(1)} MiB (${(r.pss / bare.pss).toFixed(2)}×)  USS ${(r.uss / 1024).toFixed(1)} MiB (${(r.uss / bare.uss).toFixed(2)}×)${paint}  own wake-ups ${r.ownWakeups}`,
      );
    }
  }
}
process.exit(0);
