// End to end: a new account's first start in the real program against the
// stand-in: the welcome tour with the microphone test and a trial dictation
// heard on the virtual microphone, finished, and not shown again after a
// restart; the maker's announcement shown and dismissed; with both metric
// consents in the library, the product metrics reach the stand-in as daily
// aggregates only, never as events or dictated text.
// Usage: node welcome_tour.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { existsSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  speechFile,
  startProgram,
  events,
  waitForEngine,
  waitForQuiet,
  waitForRecording,
} from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);

const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const ROW_KEYS = new Set([
  "day",
  "kind",
  "sample_count",
  "duration_milliseconds",
  "first_result_milliseconds",
  "final_result_milliseconds",
  "language",
  "provider",
  "outcome",
  "application_bundle",
]);
const user = { email: "newcomer-tour@tovrelin.test", password: "tour end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
let program = null;
let running = null;

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

const shown = (session, css) => session.run("return document.querySelector(arguments[0]) !== null;", css);
const textOf = (session, css) => session.run("return document.querySelector(arguments[0])?.textContent ?? null;", css);
const press = (session, css) => session.run("const b = document.querySelector(arguments[0]); if (!b || b.disabled) return false; b.click(); return true;", css);
const step = (session) => session.run("return document.querySelector('.onboarding-body')?.dataset.step ?? null;");

// Goes on with the tour's primary button once the step `from` shows, and
// waits for the next one.
async function next(session, from, to) {
  await waitFor(`the tour's ${from} step`, async () => (await step(session)) === from, 30000);
  await press(session, "button[name=onboarding-continue]");
  if (to) await waitFor(`the tour's ${to} step`, async () => (await step(session)) === to, 10000);
}

async function uploads(since) {
  return (await standin.requests(since)).filter((r) => r.path === "/api/product-metrics" && r.method === "POST");
}

async function main() {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  expect(typeof tokens.access_token === "string", `no session from the stand-in: ${signIn.body}`);
  await standin.seed({
    announcements: [{ id: "tour-news", title: "Nouveauté", body: "Le mode réunion arrive.", date: Date.now() / 1000 - 60, url: null }],
  });
  // A new account: the tour not done yet, the consents given from the
  // privacy tab, the session as the sign-in left it (moved to the keyring at
  // start-up).
  program = prepareProgram("tour", {
    library: {
      version: 3,
      settings: {
        onboardingCompletedVersion: 0,
        language: "en-US",
        interfaceLanguage: "fr",
        asrEngine: "local",
        liveInsertionEnabled: false,
        productMetricsSharingEnabled: true,
        aggregatedTelemetryEnabled: true,
      },
      session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
    },
  });
  Object.assign(program.env, standin.programEnvironment());
  installReferenceEngine(program);
  const speech = speechFile(program, SENTENCE);

  running = await startProgram(program, programPath, driverPath);
  let { session } = running;
  await waitForEngine(session);

  await check("the tour's microphone test and trial dictation hear the virtual microphone, and finishing it opens the program", async () => {
    await next(session, "promise", "account");
    await next(session, "account", "permissions");
    await next(session, "permissions", "microphoneTest");
    const phase = () => session.run("const b = document.querySelector('.microphone-test'); return b ? [b.dataset.phase, b.dataset.verdict ?? null] : null;");
    await waitFor("the microphone test's button", () => press(session, ".microphone-test button"), 20000);
    await waitFor("the test listening", async () => (await phase())?.[0] === "running");
    await playIntoMicrophone(speech);
    expectEqual(
      await waitFor("the test's verdict", async () => ((await phase())?.[0] === "done" ? await phase() : null), 20000),
      ["done", "passed"],
      "the microphone test",
    );
    await next(session, "microphoneTest", "localModel");
    await next(session, "localModel", "firstDictation");

    const seen = (await events(session)).length;
    expect(await press(session, "button[name=trial]"), "the trial button is disabled");
    await waitForRecording(session, seen);
    const heardAt = await session.run("return performance.now();");
    await playIntoMicrophone(speech);
    await waitForQuiet(session, heardAt);
    await press(session, "button[name=trial]");
    const accepted = await waitFor("the accepted trial", () => textOf(session, ".onboarding-body[data-step=firstDictation] [data-tone=done]"), 90000);
    expect(/report|team|meeting/i.test(accepted), `the trial card reads ${JSON.stringify(accepted)}`);
    await next(session, "firstDictation", "cloudOption");
    expectEqual(await textOf(session, "button[name=onboarding-continue]"), "Terminer", "the last step's button");
    await press(session, "button[name=onboarding-continue]");
    await waitFor("the program's frame", async () => (await shown(session, "nav.sidebar")) && !(await shown(session, ".onboarding-flow")), 20000);
  });

  await check("the due announcement shows as text and goes with its dismissal", async () => {
    const notice = await waitFor("the announcement", () => textOf(session, ".notice[role=status]"), 20000);
    expect(notice.includes("Nouveauté") && notice.includes("Le mode réunion arrive."), `the notice reads ${JSON.stringify(notice)}`);
    expectEqual(await session.run("return document.querySelectorAll('.notice[role=status] button').length;"), 1, "buttons without a link");
    await press(session, ".notice[role=status] button");
    await waitFor("the announcement to go", async () => !(await shown(session, ".notice[role=status]")), 10000);
  });

  const beforeRestart = (await standin.requests()).at(-1)?.seq ?? 0;
  await check("after a restart the tour stays done and the day's aggregates reach the service, with no dictated text", async () => {
    expect(existsSync(join(program.storeDir, "usage-events.json")), "no usage-events.json in the store folder");
    // The keyring keeps the session across the restart.
    program.signedIn = false;
    await running.stop();
    running = null;
    program.signedIn = true;
    running = await startProgram(program, programPath, driverPath, []);
    session = running.session;
    await waitFor("the program's frame", () => shown(session, "nav.sidebar"), 60000);
    expect(!(await shown(session, ".onboarding-flow")), "the tour showed again");
    const [upload] = await waitFor(
      "an upload with the dictation's rows",
      async () => {
        const found = (await uploads(beforeRestart)).filter((r) => JSON.parse(r.body).rows.some((row) => row.kind === "dictationFinished"));
        return found.length > 0 ? found : null;
      },
      30000,
    );
    expectEqual([upload.status, upload.headers.authorization], [200, `Bearer ${tokens.access_token}`], "the upload's answer and token");
    const body = JSON.parse(upload.body);
    expectEqual(Object.keys(body).sort(), ["consent", "installation_id", "rows"], "the body's keys");
    for (const row of body.rows) for (const key of Object.keys(row)) expect(ROW_KEYS.has(key), `a row carries ${key}: ${JSON.stringify(row)}`);
    const kinds = body.rows.map((row) => row.kind);
    expect(kinds.includes("installation") && kinds.includes("dictationStarted"), `rows of ${kinds}`);
    expect(!kinds.includes("onboardingStep") && !kinds.includes("error"), `local kinds uploaded: ${kinds}`);
    for (const word of ["report", "meeting", "tomorrow"]) expect(!upload.body.includes(word), `the upload holds "${word}"`);
  });
}

await runTests(main, async () => {
  await running?.stop();
  program?.cleanup();
  await standin.stop();
});
