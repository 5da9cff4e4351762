// What the end-to-end tests share: a WebKitWebDriver server that starts the
// program, sessions on its pages, condition waits and a small test report.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";

export const failures = [];

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

export class Driver {
  // Starts the WebDriver server with the environment the program gets.
  // `args` go to the server (--target=host:port drives a running program);
  // `stderr` "pipe" hands the program's log to the caller (driver.child.stderr).
  static async start(driverPath, env, { args = [], stderr = "inherit" } = {}) {
    const port = await freePort();
    const driver = new Driver(`http://127.0.0.1:${port}`, spawn(driverPath, [`--port=${port}`, ...args], { env, stdio: ["ignore", "ignore", stderr] }));
    await waitFor("the WebDriver server", async () => (await driver.request("GET", "/status")).ready);
    return driver;
  }

  constructor(url, child) {
    this.url = url;
    this.child = child;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const response = await fetch(this.url + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  // Ends the server and the program it started: a program left behind by a
  // failed test would keep the desktop's shortcut grabs from the next ones.
  kill() {
    const pid = this.child.pid;
    let programs = [];
    try {
      programs = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      // The server has ended already.
    }
    for (const program of programs) {
      try {
        process.kill(program, "SIGTERM");
      } catch {
        // Gone meanwhile.
      }
    }
    this.child.kill();
  }
}

export class Session {
  static async open(driver, program) {
    const started = Date.now();
    // The driver never answers when the program opens no automation session.
    const value = await driver.request(
      "POST",
      "/session",
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: [] } } } },
      60000,
    );
    const session = new Session(driver, value.sessionId, started);
    try {
      // A loaded machine may take a while to show the page.
      await waitFor("the page side of the shell", () => session.run("return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';"), 60000);
    } catch (error) {
      // Ends the program, which would otherwise outlive the test.
      await session.close().catch(() => undefined);
      throw error;
    }
    return session;
  }

  constructor(driver, id, started) {
    this.driver = driver;
    this.id = id;
    this.started = started;
  }

  run(script, ...args) {
    return this.driver.request("POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  // Runs `body` (which may await) in the page; resolves with its value.
  call(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ ok: true, value }), (e) => done({ ok: false, code: e && e.code, message: e && e.message }));`;
    return this.driver.request("POST", `/session/${this.id}/execute/async`, { script, args });
  }

  // Clicks the first element matching `selector` through the driver, which
  // synthesises the pointer events: the page sees a user's gesture, which a
  // script's click() is not (media playback needs one).
  async click(selector) {
    await this.driver.request("POST", `/session/${this.id}/element/${await this.element(selector)}/click`, {});
  }

  // Empties the first field matching `selector` and types `text` into it
  // with the driver's key events, as a user would.
  async type(selector, text) {
    const element = await this.element(selector);
    await this.driver.request("POST", `/session/${this.id}/element/${element}/clear`, {});
    await this.driver.request("POST", `/session/${this.id}/element/${element}/value`, { text });
  }

  async element(selector) {
    const found = await this.driver.request("POST", `/session/${this.id}/element`, { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  invoke(command, args = {}) {
    return this.call("return window.__tovrelinShell.invoke(a[0], a[1]);", command, args);
  }

  handles() {
    return this.driver.request("GET", `/session/${this.id}/window/handles`);
  }

  switchTo(handle) {
    return this.driver.request("POST", `/session/${this.id}/window`, { handle });
  }

  close() {
    return this.driver.request("DELETE", `/session/${this.id}`);
  }
}

export async function check(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n  ${error.stack ?? error}`);
  }
}

// JSON text with object keys sorted, so that key order does not matter.
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value && typeof value === "object") {
    return `{${Object.keys(value)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${canonical(value[key])}`)
      .join(",")}}`;
  }
  return JSON.stringify(value);
}

export function expectEqual(actual, expected, what) {
  if (canonical(actual) !== canonical(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// Prints the summary and ends the process with the tests' status.
export function finish() {
  console.log(failures.length === 0 ? "# all passed" : `# failed: ${failures.join(", ")}`);
  process.exit(failures.length === 0 ? 0 : 1);
}

// Runs a test script's body, counting a throw outside any check as a failed
// set-up, then `cleanUp` (which may await) whatever happened, then `finish`.
export async function runTests(main, cleanUp) {
  try {
    await main();
  } catch (error) {
    failures.push("set-up");
    console.log(`not ok - set-up\n  ${error.stack ?? error}`);
  } finally {
    await cleanUp();
  }
  finish();
}

// The processes started with `TOVRELIN_TEST_INSTANCE=instance`: the program
// and its web processes, which inherit its environment.
function processesOfInstance(instance) {
  const wanted = `TOVRELIN_TEST_INSTANCE=${instance}\0`;
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, "latin1").includes(wanted)) found.push(Number(name));
    } catch {
      // Gone meanwhile, or another user's.
    }
  }
  return found;
}

// Removes a test's private folder once every process of its program instance
// has ended (its web process still writes caches there as it closes); what
// outlives `timeoutMs` is killed first, so that nothing keeps writing.
export async function removeAfterQuit(folder, instance, timeoutMs = 20000) {
  try {
    await waitFor("the program's processes to end", () => processesOfInstance(instance).length === 0, timeoutMs);
  } catch {
    for (const pid of processesOfInstance(instance)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Ended meanwhile.
      }
    }
    await waitFor("the killed processes to end", () => processesOfInstance(instance).length === 0, 10000).catch(() => undefined);
  }
  rmSync(folder, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
}
