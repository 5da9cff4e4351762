// Run by hand, not by ctest: the comparison of two 1,200-word texts (goal:
// 50 ms at most) and the palette's filtering per key, in Node and in the real
// program's webview, from the same bundle.
//   node tests/e2e/transforms_benchmark.mjs build/tests/e2e/tovrelin-e2e /usr/bin/WebKitWebDriver web
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Driver, Session, removeAfterQuit } from "./webdriver.mjs";
import { buildPageScript } from "./page_script.mjs";

const [program, driverPath, webArgument] = process.argv.slice(2);
const webDir = resolve(webArgument);
const base = mkdtempSync(join(tmpdir(), "tovrelin-transforms-bench-"));
const instance = `bench${process.pid}`;
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: instance,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};

const code = await buildPageScript(webDir, "src/transforms/transforms-benchmark.ts", "tovrelinTransformsBench");
const show = (where, r) => console.log(`${where}: wordDiff of two 1,200-word texts ${r.wordDiffMs.toFixed(1)} ms, palette filtering ${r.paletteKeyMs.toFixed(3)} ms a key (medians of 9)`);

show("node", new Function(`${code}\nreturn tovrelinTransformsBench;`)().runTransformsBenchmark(() => performance.now()));
const driver = await Driver.start(driverPath, env);
try {
  const session = await Session.open(driver, program);
  const result = await driver.request(
    "POST",
    `/session/${session.id}/execute/sync`,
    { script: `${code}\nreturn tovrelinTransformsBench.runTransformsBenchmark(() => performance.now());`, args: [] },
    120000,
  );
  show("webview", result);
  await session.close().catch(() => undefined);
} finally {
  driver.kill();
  await removeAfterQuit(base, instance);
}
