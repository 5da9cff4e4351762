// The README's first command, as a newcomer runs it: scripts/run with no
// display and a private data folder. The stand-in starts, the window titled
// "Tovrelin" appears, the page (read through its own state, over WebDriver)
// is the sign-in screen while the screenshot is taken, the README's account
// signs in and reaches the home screen, and SIGTERM to scripts/run ends the
// program, the stand-in and the desktop with nothing of the run left.
// The program is the test build (TOVRELIN_RUN_TEST_BUILD=1), which opens its
// inspector port to the driver; everything else is scripts/run's own.
// Usage: node .ci/run-smoke.mjs [WebKitWebDriver]
import { execFileSync, spawn } from "node:child_process";
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Driver, Session, check, expectEqual, failures, finish, freePort, waitFor } from "../tests/e2e/webdriver.mjs";

const top = join(dirname(fileURLToPath(import.meta.url)), "..");
const driverPath = process.argv[2] ?? "WebKitWebDriver";
const account = { email: "dev@tovrelin.test", password: "tovrelin-dev" };
const base = mkdtempSync(join(tmpdir(), "tovrelin-run-smoke-"));
const marker = `run-smoke-${process.pid}`;
for (const folder of ["data", "config", "tmp"]) mkdirSync(join(base, folder));
const shot = join(base, "screen.png");

// Every process of this run carries the marker in its environment.
function processesOfRun() {
  const wanted = `TOVRELIN_RUN_SMOKE=${marker}\0`;
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, "latin1").includes(wanted)) {
        const stat = readFileSync(`/proc/${name}/stat`, "latin1");
        if (!/\) Z /.test(stat)) found.push(`${name} ${stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"))}`);
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

// Width and height from a PNG's header.
function pngSize(path) {
  const fd = openSync(path, "r");
  try {
    const header = Buffer.alloc(24);
    readSync(fd, header, 0, 24, 0);
    if (header.toString("latin1", 1, 4) !== "PNG") return null;
    return [header.readUInt32BE(16), header.readUInt32BE(20)];
  } finally {
    closeSync(fd);
  }
}

const inspectorPort = await freePort();
const environment = { ...process.env };
for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "TOVRELIN_DESKTOP_DIR", "XAUTHORITY"]) delete environment[name];
Object.assign(environment, {
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  TMPDIR: join(base, "tmp"),
  TOVRELIN_SCREENSHOT: shot,
  TOVRELIN_RUN_TEST_BUILD: "1",
  TOVRELIN_AUTOMATION: "1",
  WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
  TOVRELIN_RUN_SMOKE: marker,
});

let output = "";
const run = spawn(join(top, "scripts/run"), [], { cwd: top, env: environment, stdio: ["ignore", "pipe", "pipe"] });
const ended = new Promise((resolve) => run.once("exit", (code, signal) => resolve({ code, signal })));
let runEnded = null;
ended.then((end) => (runEnded = end));
for (const stream of [run.stdout, run.stderr]) stream.on("data", (chunk) => (output += chunk.toString("utf8")));
const stillRunning = () => {
  if (runEnded) throw new Error(`scripts/run ended early (${JSON.stringify(runEnded)})`);
  return true;
};
const seen = (pattern) => stillRunning() && pattern.exec(output);

let driver = null;
let session = null;
let display = null;
const xdotool = (args) => {
  try {
    return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return "";
  }
};
const shown = (css) => session.run("return document.querySelector(arguments[0]) !== null;", css);

try {
  await check("scripts/run builds, starts the stand-in and the desktop, and the window titled Tovrelin appears", async () => {
    // A cold build of the front end takes a while on a loaded machine.
    const standin = await waitFor("the stand-in services", () => seen(/^run: stand-in services at (https:\/\/\S+)/m), 600000);
    expectEqual(/^https:\/\/127\.0\.0\.1:\d+$/.test(standin[1]), true, `loopback origin ${standin[1]}`);
    display = (await waitFor("the headless desktop", () => seen(/desktop-env: ready on (:\d+)/), 60000))[1];
    await waitFor("the window titled Tovrelin", () => stillRunning() && xdotool(["search", "--name", "^Tovrelin$"]) !== "", 60000);
  });

  await check("the page is the sign-in screen while the screenshot is written", async () => {
    driver = await Driver.start(driverPath, process.env, { args: [`--target=127.0.0.1:${inspectorPort}`] });
    const value = await driver.request("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {} } } }, 60000);
    session = new Session(driver, value.sessionId, Date.now());
    await waitFor(
      "the page side of the shell",
      () => session.run("return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';"),
      60000,
    );
    await waitFor("the sign-in screen", () => shown("#signin-title"), 30000);
    const since = Date.now();
    await waitFor("a screenshot taken on the sign-in screen", () => existsSync(shot) && statSync(shot).mtimeMs > since, 20000);
    expectEqual(await shown("#signin-title"), true, "still the sign-in screen");
    expectEqual(pngSize(shot), [1280, 800], "screenshot of the whole desktop");
  });

  await check("the README's account signs in and reaches the home screen", async () => {
    await session.type("input[name=email]", account.email);
    await session.type("input[name=password]", account.password);
    await session.click("button[type=submit]");
    await waitFor("the program after sign-in", () => shown("nav.sidebar, .onboarding-flow"), 30000);
    // The welcome tour of a new account: its primary button always goes on.
    await waitFor("the end of the welcome tour", async () => {
      if (!(await shown(".onboarding-flow"))) return true;
      await session.run("document.querySelector('.onboarding-flow button[name=onboarding-continue]')?.click();");
      return false;
    });
    await waitFor("the home screen", () => shown(".home-cover-record, .home-dictate"), 20000);
  });

  await check("SIGTERM to scripts/run ends the program, the stand-in and the desktop, leaving nothing running", async () => {
    expectEqual(processesOfRun().length > 0, true, "processes of the run before the end");
    run.kill("SIGTERM");
    const end = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve(null), 30000))]);
    if (!end) throw new Error(`scripts/run did not end within 30 s of SIGTERM; running: ${processesOfRun().join(", ")}`);
    // The stand-in ends on its own when the last writer of its input pipe is gone.
    await waitFor("every process of the run to end", () => processesOfRun().length === 0, 10000).catch(() => {
      throw new Error(`left running: ${processesOfRun().join(", ")}`);
    });
    expectEqual(
      readdirSync(join(base, "tmp")).filter((name) => /^tovrelin-(desktop|standin)\./.test(name)),
      [],
      "desktop and stand-in folders left",
    );
  });
} catch (error) {
  failures.push("set-up");
  console.log(`not ok - set-up\n  ${error.stack ?? error}`);
} finally {
  driver?.kill();
  if (!runEnded) run.kill("SIGKILL");
  for (const entry of processesOfRun()) {
    try {
      process.kill(Number(entry.split(" ")[0]), "SIGKILL");
    } catch {
      // Ended meanwhile.
    }
  }
  if (failures.length) console.log(`# scripts/run said:\n${output.replace(/^/gm, "#   ")}`);
  rmSync(base, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
}
finish();
