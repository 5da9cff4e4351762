// Not run by ctest: how quickly a dictation keeps the user's speech and
// delivers it, in the real program with the reference engine, over dictations
// spoken from the press as people do (the shortcut held, the speech starting
// at once, the key let go once the meter heard the speech end):
//   - press → the program's capture stream (the sound server's new record
//     stream) and press → the first audio block kept (the program's log),
//     the first dictation after start-up apart from the others;
//   - release → the sentence complete in the fixture's entry, beside the
//     engine's own final run (local) or the service's last engine run
//     (cloud), and the parts of the program's stop time line (its log);
//   - the words of the sentence kept in each dictation.
// The engine is installed behind a wrapper that notes when each of its runs
// starts and ends. Run inside scripts/desktop-env from the source folder,
// after a build:
//   node tests/e2e/dictation_benchmark.mjs build/tests/e2e/tovrelin-e2e-test-key /usr/bin/WebKitWebDriver [dictations] [local,cloud] [stand-in client.js]
// The stand-in's client defaults to build/tools/standin/dist/src/client.js.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath, pathToFileURL } from "node:url";

const [programPath, driverPath, countText = "20", routesText = "local,cloud", clientArg] = process.argv.slice(2);
const count = Number(countText);
const routes = routesText.split(",");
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
const standinClient = clientArg ?? join(build, "tools/standin/dist/src/client.js");

const { waitFor } = await import("./webdriver.mjs");
const { FieldApp, PROBE_SHORTCUT, SHORTCUT, dictateFromPress, installReferenceEngine, keptWords, prepareProgram, speechFile, startProgram, storedHistory, waitForEngine, waitForShortcuts, wholeSentence } =
  await import("./dictation.mjs");

const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";

// The engine behind a wrapper noting "<start ns> <end ns> <arguments>" a run.
const scratch = mkdtempSync(join(tmpdir(), "tovrelin-benchmark-"));
const runs = join(scratch, "engine-runs.txt");
const wrapper = join(scratch, "timed-engine");
const realEngine = process.env.TOVRELIN_E2E_REFERENCE_ENGINE;
writeFileSync(wrapper, `#!/bin/sh\nstart=$(date +%s%N)\n'${realEngine}' "$@"\ncode=$?\necho "$start $(date +%s%N) $*" >> '${runs}'\nexit $code\n`);
chmodSync(wrapper, 0o755);
process.env.TOVRELIN_E2E_REFERENCE_ENGINE = wrapper;

function engineRuns() {
  if (!existsSync(runs)) return [];
  return readFileSync(runs, "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => {
      const [start, end] = line.split(" ").map(Number);
      return { start: start / 1e6, end: end / 1e6, partial: line.includes("--no-context") };
    });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
function summary(values) {
  const known = values.filter((v) => typeof v === "number" && Number.isFinite(v));
  if (known.length === 0) return "not measured";
  return `median ${median(known).toFixed(0)} ms, worst ${Math.max(...known).toFixed(0)} ms (n=${known.length})`;
}
const shown = (v) => (typeof v === "number" && Number.isFinite(v) ? `${v.toFixed(0)} ms` : "-");

// The sound server's new record streams, with the time each was announced.
function watchStreams(env) {
  const seen = [];
  const child = spawn("pactl", ["subscribe"], { env, stdio: ["ignore", "pipe", "ignore"] });
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (/Event 'new' on source-output/.test(line)) seen.push(Date.now());
  });
  return { seen, stop: () => child.kill() };
}

// The program's log lines with the time each arrived.
function watchLog(stream) {
  const lines = [];
  createInterface({ input: stream }).on("line", (line) => {
    lines.push({ at: Date.now(), line });
    if (process.env.TOVRELIN_E2E_TRACE === "1") console.log(`# log: ${line}`);
  });
  return lines;
}

async function signedInLibrary(standin, user) {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  if (typeof tokens.access_token !== "string") throw new Error(`no session from the stand-in: ${signIn.body}`);
  return { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email };
}

async function benchmark(route) {
  const settings = {
    shortcut: SHORTCUT.stored,
    shortcutMode: "hold",
    pasteShortcuts: [PROBE_SHORTCUT.stored],
    onboardingCompletedVersion: 1,
    language: "en-US",
    ...(route === "cloud" ? { asrEngine: "cloud", cloudTranscriptionConsent: true } : { asrEngine: "local" }),
  };
  let standin = null;
  let session = null;
  if (route === "cloud") {
    const { Standin } = await import(pathToFileURL(standinClient).href);
    const user = { email: "benchmark@tovrelin.test", password: "benchmark cloud" };
    standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`, "--engine", wrapper, "--engine-model", process.env.TOVRELIN_E2E_REFERENCE_MODEL] });
    session = await signedInLibrary(standin, user);
  }
  const program = prepareProgram(`bench${route}`, { library: { version: 3, settings, ...(session ? { session } : {}) } });
  program.signedIn = session !== null;
  if (standin) Object.assign(program.env, standin.programEnvironment());
  const streams = watchStreams(program.env);
  let field = null;
  let running = null;
  const rows = [];
  try {
    installReferenceEngine(program);
    field = await FieldApp.start(program.env);
    running = await startProgram(program, programPath, driverPath, ["dictation-state", "dictation-signal"], { stderr: "pipe" });
    const log = watchLog(running.driver.child.stderr);
    await waitForEngine(running.session);
    await waitForShortcuts(running.session);
    for (let i = 0; i <= count; i += 1) {
      await field.focus("line");
      await field.set("line", "");
      const entries = storedHistory(program).length;
      const logFrom = log.length;
      const { pressedAt, releasedAt } = await dictateFromPress(running.session, SENTENCE, program);
      // Polled often: the figure is the time the whole sentence is there.
      // A dictation that kept no speech delivers nothing: it counts as no
      // word kept and no time.
      let text = "";
      let delivered = false;
      const giveUp = Date.now() + 120000;
      while (Date.now() < giveUp) {
        text = (await field.text("line")) ?? "";
        delivered = storedHistory(program).length > entries;
        if (wholeSentence(SENTENCE, text) || (text !== "" && delivered)) break;
        await new Promise((r) => setTimeout(r, 5));
      }
      const seen = text !== "" ? Date.now() : NaN;
      if (!delivered) delivered = await waitFor("the history entry", () => storedHistory(program).length > entries, 15000).catch(() => false);
      text = (await field.text("line")) ?? "";
      const entry = delivered ? storedHistory(program)[0] : null;
      const stream = streams.seen.find((at) => at >= pressedAt);
      const kept = log.slice(logFrom).map((l) => /audio kept from the press: stream open after (-?\d+) ms, first block after (-?\d+) ms/.exec(l.line)).find(Boolean);
      // "stop time line from <epoch ms>: capture-stopped +a partial-ended +b … answered +z"
      const timelineLine = log.slice(logFrom).find((l) => /stop time line from \d+:/.test(l.line))?.line ?? null;
      let timeline = null;
      if (timelineLine) {
        const from = Number(/from (\d+):/.exec(timelineLine)[1]);
        const steps = Object.fromEntries([...timelineLine.matchAll(/([a-z-]+) \+(\d+)/g)].map((m) => [m[1], Number(m[2])]));
        timeline = { ...steps, "stop-command": from - releasedAt, "text-seen": Number.isFinite(seen) ? seen - (from + steps.answered) : NaN };
      }
      // The local route's final run; every run of the service's engine.
      const finals = engineRuns().filter((r) => (route === "cloud" || !r.partial) && r.start >= releasedAt - 5 && r.end <= (Number.isFinite(seen) ? seen : Date.now()) + 5);
      const lastRun = finals.at(-1);
      const words = keptWords(SENTENCE, text);
      const row = {
        stream: stream === undefined ? NaN : stream - pressedAt,
        firstBlock: kept ? Number(kept[2]) : NaN,
        total: seen - releasedAt,
        engine: lastRun ? lastRun.end - lastRun.start : NaN,
        afterEngine: lastRun ? seen - lastRun.end : NaN,
        words,
        timeline,
        provider: entry?.provider,
      };
      rows.push(row);
      console.log(
        `${route} ${i === 0 ? "first" : i}: press→stream ${shown(row.stream)}, press→first block ${shown(row.firstBlock)}, release→text ${shown(row.total)} (engine ${shown(row.engine)}, text ${shown(row.afterEngine)} after the engine), words ${words.kept}/${words.of}, ${row.provider}`,
      );
      if (timeline)
        console.log(
          `  time line: release → stop command ${shown(timeline["stop-command"])}; from it: capture stopped +${timeline["capture-stopped"]}, partial pass ended +${timeline["partial-ended"]}, audio handed over +${timeline["audio-handed-over"]}, engine answered +${timeline["engine-answered"]}, answered +${timeline.answered}; text seen ${shown(timeline["text-seen"])} after the answer (completion, pipeline, insertion)`,
        );
    }
  } finally {
    streams.stop();
    await running?.stop();
    await field?.quit();
    program.cleanup();
    await standin?.stop?.();
  }
  const [first, ...rest] = rows;
  console.log(`== ${route}: first dictation after start-up: press→stream ${shown(first.stream)}, press→first block ${shown(first.firstBlock)}`);
  console.log(`== ${route}: press→stream over ${rest.length}: ${summary(rest.map((r) => r.stream))}`);
  console.log(`== ${route}: press→first block over ${rest.length}: ${summary(rest.map((r) => r.firstBlock))}`);
  console.log(`== ${route}: release→text over ${rest.length}: ${summary(rest.map((r) => r.total))}`);
  console.log(`== ${route}: engine's last run: ${summary(rest.map((r) => r.engine))}; text after it: ${summary(rest.map((r) => r.afterEngine))}`);
  const lines = rest.map((r) => r.timeline).filter(Boolean);
  if (lines.length > 0) {
    const part = (name) => summary(lines.map((t) => t[name]));
    console.log(`== ${route}: time line over ${lines.length}: release → stop command ${part("stop-command")}; capture stopped ${part("capture-stopped")}; partial pass ended ${part("partial-ended")}; audio handed over ${part("audio-handed-over")}; engine answered ${part("engine-answered")}; answered ${part("answered")}; answer → text seen ${part("text-seen")}`);
  }
  console.log(`== ${route}: whole sentence in ${rows.filter((r) => r.words.kept >= r.words.of - 3).length}/${rows.length}; every word in ${rows.filter((r) => r.words.kept === r.words.of).length}/${rows.length}`);
}

try {
  for (const route of routes) await benchmark(route);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(0);
