// Wake-ups and CPU of every thread of the real program over idle periods:
// after start-up, then after a field read and a copy driven through the
// program's own commands. The program's own dedicated threads must not wake.
// Run inside scripts/desktop-env:
//   node idle_wakeups.mjs <tovrelin-e2e> <WebKitWebDriver> [idle seconds]
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, waitFor } from "./webdriver.mjs";

const [program, driverPath, secondsArg] = process.argv.slice(2);
const idleSeconds = Number(secondsArg ?? 30);
const base = mkdtempSync(join(tmpdir(), "tovrelin-idle-"));
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `idle${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};
const ticksPerMs = 100 / 1000; // USER_HZ

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
}

// The program the driver started for the session.
function programPid(driverPid) {
  const wanted = realpathSync(program);
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (parentOf(entry) === driverPid && readlinkSync(`/proc/${entry}/exe`) === wanted) return Number(entry);
    } catch {
      // A process that ended while we looked.
    }
  }
  return null;
}

// Name, context switches and CPU ticks of each thread, by thread id.
function threads(pid) {
  const out = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const dir = `/proc/${pid}/task/${tid}`;
      const name = readFileSync(`${dir}/comm`, "utf8").trim();
      const status = readFileSync(`${dir}/status`, "utf8");
      const switches = (key) => Number(status.match(new RegExp(`^${key}:\\s*(\\d+)`, "m"))[1]);
      const stat = readFileSync(`${dir}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.set(tid, { name, wakeups: switches("voluntary_ctxt_switches") + switches("nonvoluntary_ctxt_switches"), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // A thread that ended while we looked.
    }
  }
  return out;
}

// Our own dedicated threads are named with the product word; library threads
// inherit the program's own name, which starts with it too.
function ownThreadTest(pid) {
  const programName = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  return (tid, name) => Number(tid) !== pid && name.startsWith("tovrelin-") && name !== programName;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function ownWakeups(pid, isOwn) {
  let sum = 0;
  for (const [tid, thread] of threads(pid)) if (isOwn(tid, thread.name)) sum += thread.wakeups;
  return sum;
}

// Waits until the work that a start-up or a command set off is over: no own
// thread woke for three seconds in a row (at most 30 s).
async function settle(pid, isOwn) {
  const end = Date.now() + 30000;
  let last = ownWakeups(pid, isOwn);
  let quiet = 0;
  while (quiet < 3 && Date.now() < end) {
    await sleep(1000);
    const now = ownWakeups(pid, isOwn);
    quiet = now === last ? quiet + 1 : 0;
    last = now;
  }
}

async function measure(pid, isOwn, title) {
  const before = threads(pid);
  await sleep(idleSeconds * 1000);
  const after = threads(pid);
  console.log(`${title} (${idleSeconds} s idle):`);
  let ownWakeups = 0;
  let totalWakeups = 0;
  let totalMs = 0;
  const rows = [];
  for (const [tid, end] of after) {
    const start = before.get(tid) ?? { wakeups: 0, ticks: 0 };
    const wakeups = end.wakeups - start.wakeups;
    const ms = (end.ticks - start.ticks) / ticksPerMs;
    const own = isOwn(tid, end.name);
    if (own) ownWakeups += wakeups;
    totalWakeups += wakeups;
    totalMs += ms;
    rows.push({ tid, name: end.name + (Number(tid) === pid ? " (main)" : ""), own, wakeups, ms, fresh: !before.has(tid) });
  }
  rows.sort((a, b) => Number(b.own) - Number(a.own) || b.wakeups - a.wakeups || a.name.localeCompare(b.name));
  for (const row of rows) {
    console.log(`  ${row.own ? "*" : " "} ${row.name.padEnd(22)} ${String(row.tid).padStart(7)}  wake-ups ${String(row.wakeups).padStart(5)}  cpu ${row.ms.toFixed(0).padStart(4)} ms${row.fresh ? "  (new)" : ""}`);
  }
  console.log(`  total: ${totalWakeups} wake-ups, ${totalMs.toFixed(0)} ms cpu; own threads (*): ${ownWakeups} wake-ups`);
  return ownWakeups;
}

let driver = null;
let status = 1;
try {
  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);
  const pid = await waitFor("the program's process", () => programPid(driver.child.pid));
  const isOwn = ownThreadTest(pid);
  await settle(pid, isOwn);
  const idle = await measure(pid, isOwn, "after start-up");

  const read = await session.invoke("capture_field_context");
  const copy = await session.invoke("copy_text", { text: "idle wake-up count" });
  if (!copy.ok) throw new Error(`copy_text: ${JSON.stringify(copy)}`);
  console.log(`field read answered ${read.ok ? "ok" : read.code}; copy answered ok`);
  await settle(pid, isOwn);
  const used = await measure(pid, isOwn, "after a field read and a copy");

  await session.close().catch(() => undefined);
  status = idle === 0 && used === 0 ? 0 : 1;
  console.log(status === 0 ? "own threads stayed asleep" : "own threads woke while idle");
} catch (error) {
  console.log(`failed: ${error.stack ?? error}`);
} finally {
  driver?.kill();
  rmSync(base, { recursive: true, force: true });
}
process.exit(status);
