// Runs the text-shaping and dictation-context tables inside the real program's
// webview and in Node from the same bundle, so that a difference in the
// engines' Unicode data or collation shows; prints the time of shaping a
// 10,000-word transcript in both.
// Usage: node text_tables.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <web folder>
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { buildPageScript } from "./page_script.mjs";
import { Driver, Session, waitFor } from "./webdriver.mjs";

const [program, driverPath, webArgument] = process.argv.slice(2);
const webDir = resolve(webArgument);
const base = mkdtempSync(join(tmpdir(), "tovrelin-text-"));
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `text${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};

// The driver starts the program as its child and does not always end it
// with the session: end the children, wait until they are gone, then the driver.
async function endProgram(child) {
  if (!child?.pid) return;
  let children = [];
  try {
    children = readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    // The driver has already ended.
  }
  for (const pid of children) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // Already gone.
    }
  }
  const alive = (pid) => {
    try {
      return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
    } catch {
      return false;
    }
  };
  await waitFor("the program to end", () => children.every((pid) => !alive(pid)), 10000).catch((error) => {
    console.log(`# ${error.message}`);
    for (const pid of children) if (alive(pid)) process.kill(pid, "SIGKILL");
  });
  child.kill();
}

function report(where, result) {
  console.log(`# ${where}: ${result.cases} cases, ${result.mismatches.length} differ from the table`);
  for (const m of result.mismatches) {
    console.log(`not ok - ${where} ${m.table} ${JSON.stringify(m.args)}\n  expected ${JSON.stringify(m.expected)}\n  actual   ${JSON.stringify(m.actual)}`);
  }
  console.log(`# ${where}: shaping a 10,000-word transcript takes ${result.shaping10000WordsMs.toFixed(1)} ms (median of 7)`);
  return result.mismatches.length === 0 && result.cases > 0;
}

let driver = null;
let ok = false;
try {
  const code = await buildPageScript(webDir, "src/text/webview-suite.ts", "tovrelinTextSuite");
  const suite = new Function(`${code}\nreturn tovrelinTextSuite;`)();
  const inNode = report("node", suite.runTextSuite(() => performance.now()));

  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);
  const inWebview = report(
    "webview",
    await driver.request(
      "POST",
      `/session/${session.id}/execute/sync`,
      { script: `${code}\nreturn tovrelinTextSuite.runTextSuite(() => performance.now());`, args: [] },
      120000,
    ),
  );
  await session.close().catch(() => undefined);
  ok = inNode && inWebview;
} catch (error) {
  console.log(`not ok - set-up\n  ${error.stack ?? error}`);
} finally {
  await endProgram(driver?.child);
  // The program may still be writing its caches as it closes.
  try {
    rmSync(base, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  } catch (error) {
    console.log(`# could not remove ${base}: ${error.message}`);
  }
}
console.log(ok ? "# all passed" : "# failed");
// No process.exit: the bundler's native threads end cleanly before Node does.
process.exitCode = ok ? 0 : 1;
