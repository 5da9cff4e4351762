// Not run by ctest: the time from the release of the dictation shortcut to
// the transcript seen in the fixture's entry, over a number of hold
// dictations in the real program with the reference engine, split into the
// engine's own final run and the rest (capture stop, shaping, insertion,
// history). The engine is installed behind a wrapper that notes when each of
// its runs starts and ends. Run inside scripts/desktop-env from the source
// folder, after a build:
//   node tests/e2e/dictation_benchmark.mjs build/tests/e2e/tovrelin-e2e-test-key /usr/bin/WebKitWebDriver [dictations]
import { chmodSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const [programPath, driverPath, countText = "20"] = process.argv.slice(2);
const count = Number(countText);
const build = resolve(dirname(programPath), "..", "..");
const source = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const defaults = {
  TOVRELIN_E2E_REFERENCE_ENGINE: join(build, "tools/reference_engine/tovrelin-reference-engine"),
  TOVRELIN_E2E_REFERENCE_MODEL: join(source, "tools/reference_engine/reference_model.txt"),
  TOVRELIN_E2E_SIGN_TOOL: join(build, "tools/manifest_sign/tovrelin-sign-manifest"),
  TOVRELIN_E2E_FIELD_APP: join(build, "tools/field_target/tovrelin-field-app"),
  TOVRELIN_E2E_CLIPBOARD_OWNER: join(build, "tools/field_target/tovrelin-clipboard-owner"),
  TOVRELIN_E2E_TRAY_HOST: join(build, "tools/dbus_fixtures/tovrelin-tray-host"),
};
for (const [name, value] of Object.entries(defaults)) process.env[name] ??= value;

const { Driver, Session, waitFor } = await import("./webdriver.mjs");
const { FieldApp, dictate, installReferenceEngine, prepareProgram, recordEvents, storedHistory, waitForEngine } = await import("./dictation.mjs");

const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const program = prepareProgram("benchmark", { settings: { shortcutMode: "hold" } });

// The engine behind a wrapper noting "<start ns> <end ns> <arguments>" a run.
const runs = join(program.base, "engine-runs.txt");
const wrapper = join(program.base, "timed-engine");
writeFileSync(
  wrapper,
  `#!/bin/sh\nstart=$(date +%s%N)\n'${process.env.TOVRELIN_E2E_REFERENCE_ENGINE}' "$@"\ncode=$?\necho "$start $(date +%s%N) $*" >> '${runs}'\nexit $code\n`,
);
chmodSync(wrapper, 0o755);
process.env.TOVRELIN_E2E_REFERENCE_ENGINE = wrapper;

function finalRuns() {
  if (!existsSync(runs)) return [];
  return readFileSync(runs, "utf8")
    .split("\n")
    .filter((line) => line !== "" && !line.includes("--no-context"))
    .map((line) => {
      const [start, end] = line.split(" ").map(Number);
      return { start: start / 1e6, end: end / 1e6 };
    });
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return `median ${median.toFixed(0)} ms, worst ${sorted[sorted.length - 1].toFixed(0)} ms`;
}

let driver = null;
let field = null;
try {
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  driver = await Driver.start(driverPath, program.env);
  const session = await Session.open(driver, programPath);
  await recordEvents(session, ["dictation-state", "dictation-signal"]);
  await waitForEngine(session);
  const totals = [];
  const engines = [];
  const rests = [];
  for (let i = 0; i < count; i += 1) {
    await field.set("line", "");
    await field.focus("line");
    const entries = storedHistory(program).length;
    const before = finalRuns().length;
    const released = await dictate(session, SENTENCE, program, "hold");
    await waitFor("the transcript", async () => /report/i.test((await field.text("line")) ?? ""), 60000);
    const seen = Date.now();
    const run = await waitFor("the engine's final run", () => finalRuns()[before]);
    const total = seen - released;
    const engine = run.end - run.start;
    totals.push(total);
    engines.push(engine);
    rests.push(total - engine);
    console.log(`${i + 1}: ${total.toFixed(0)} ms (engine ${engine.toFixed(0)} ms, rest ${(total - engine).toFixed(0)} ms)`);
    // The next dictation starts once this one is recorded.
    await waitFor("the history entry", () => storedHistory(program).length > entries);
  }
  console.log(`release to text: ${summary(totals)}`);
  console.log(`engine run:      ${summary(engines)}`);
  console.log(`the rest:        ${summary(rests)}`);
} finally {
  await field?.quit();
  driver?.kill();
  program.cleanup();
}
process.exit(0);
