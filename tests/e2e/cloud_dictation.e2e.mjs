// End to end: cloud dictations in the real program against the stand-in's
// session endpoint and speech socket (which transcribes with the reference
// engine): speech on the virtual microphone lands in the GTK fixture's field;
// a socket cut mid-dictation is reconnected with the session's audio
// replayed; a dictation to the chat destination reaches the stand-in's
// webhook sink; an unreachable service leaves the dictation to the local
// engine with the fallback notice; the request log holds what the session
// request must carry.
// Usage: node cloud_dictation.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  SHORTCUT,
  events,
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  speechFile,
  startDictation,
  startProgram,
  storedHistory,
  tap,
  tools,
  trace,
  waitForEngine,
  waitForQuiet,
  waitForRecording,
} from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const { engine, model } = tools();
// The engine's runs and the delivery, on a machine busy with other builds.
const DELIVERY_WAIT_MS = 90000;

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const SLACK_SHORTCUT = { stored: "Maj+Ctrl+F10", xdotool: "ctrl+shift+F10" };
const SESSION_PATH = "/api/transcription-session";
const SOCKET_PATH = "/v1/realtime";

const words = (text) => (text ?? "").toLowerCase().replace(/[^a-z' ]/g, " ").split(/\s+/).filter(Boolean);
// The reference engine hears flite's voice with a few per cent of word
// errors, more on a loaded machine and mostly in the first words: the
// sentence's words in order with at most three missed or misheard is the
// whole sentence, while a transcript that lost a stretch of the audio (the
// cut below with no replay loses half of it) misses more.
function wholeSentence(text) {
  const want = words(SENTENCE);
  const got = words(text);
  // The longest common subsequence of the two word lists.
  let row = new Array(got.length + 1).fill(0);
  for (const word of want) {
    const next = [0];
    for (let j = 1; j <= got.length; j += 1) next[j] = word === got[j - 1] ? row[j - 1] + 1 : Math.max(row[j], next[j - 1]);
    row = next;
  }
  return row[got.length] >= want.length - 3;
}

// The sentence after 0.6 s of quiet: on a loaded machine the virtual
// microphone's feeder may drop the first audio of a new recording, which
// would take the first word.
function speech() {
  const padded = join(program.base, "speech-padded.raw");
  if (!existsSync(padded)) {
    const raw = speechFile(program, SENTENCE);
    execFileSync("sox", ["-q", "-t", "raw", "-r", "16000", "-c", "1", "-e", "signed", "-b", "16", raw, "-t", "raw", padded, "pad", "0.6", "0"], { stdio: "ignore" });
  }
  return padded;
}

// Speech into a recording started by `press`, then `finish` ("toggle": the
// shortcut's second press once the speech has ended; "none": nothing).
async function speak(session, press, finish = "toggle") {
  const seen = (await events(session)).length;
  if (press === "shortcut") await startDictation(session, "toggle");
  else {
    tap(press);
    await waitForRecording(session, seen);
  }
  const heardAt = await session.run("return performance.now();");
  await playIntoMicrophone(speech());
  trace("played");
  if (finish === "none") return;
  await waitForQuiet(session, heardAt);
  tap(SHORTCUT.xdotool);
}

const user = { email: "cloud@tovrelin.test", password: "cloud end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`, "--engine", engine, "--engine-model", model] });
let field = null;
let running = null;
let program = null;

// The stand-in's log from `since` on, for one path, without the page's
// preflight requests.
async function logged(since, path) {
  return (await standin.requests(since)).filter((r) => r.path === path && r.method !== "OPTIONS");
}
async function lastSeq() {
  return (await standin.requests()).at(-1)?.seq ?? 0;
}

// Records in the page every notice text matching `pattern` that the page
// shows, for `noticesSeen` to read: notices last a few seconds, a poll
// beside a dictation could miss one.
async function watchNotices(session, pattern) {
  await session.run(
    `window.__e2eNotices = [];
     const pattern = new RegExp(arguments[0]);
     window.__e2eNoticeWatch?.disconnect();
     window.__e2eNoticeWatch = new MutationObserver(() => {
       const found = document.body.innerText.match(pattern);
       if (found && !window.__e2eNotices.includes(found[0])) window.__e2eNotices.push(found[0]);
     });
     window.__e2eNoticeWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`,
    pattern.source,
  );
}
const noticesSeen = (session) => session.run("return window.__e2eNotices ?? [];");

async function main() {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  expect(typeof tokens.access_token === "string", `no session from the stand-in: ${signIn.body}`);
  // A session in the store file is moved to the keyring at start-up, as the
  // account's sign-in would have left it; `stop()` takes it out again.
  program = prepareProgram("cloud", {
    library: {
      version: 3,
      settings: {
        shortcut: SHORTCUT.stored,
        shortcutMode: "toggle",
        onboardingCompletedVersion: 1,
        language: "en-US",
        asrEngine: "cloud-then-local",
        cloudTranscriptionConsent: true,
        liveInsertionEnabled: false,
        dictateToSlackShortcuts: [SLACK_SHORTCUT.stored],
      },
      session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
      // The session request carries the dictionary, starred words first.
      dictionaryWords: ["Tovrelin", "Halvenor"],
      starredDictionaryWords: ["Halvenor"],
    },
  });
  program.signedIn = true;
  Object.assign(program.env, standin.programEnvironment());
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);
  // The audio chunks' sizes and times, without their audio, so that a
  // failure can tell audio the capture lost from audio the socket lost.
  const listened = await session.call(
    `window.__e2eChunks = [];
     await window.__tovrelinShell.listen("cloud-audio-chunk", (event) => window.__e2eChunks.push([Math.round(performance.now()), event.payload?.samples ?? 0]));
     return true;`,
  );
  expect(listened.ok, `cannot listen to the audio chunks: ${listened.message}`);
  const chunkSummary = async (since) => {
    const chunks = (await session.run("return window.__e2eChunks;")).filter(([at]) => at >= since);
    if (chunks.length === 0) return "no audio chunks";
    const seconds = chunks.reduce((sum, [, samples]) => sum + samples, 0) / 24000;
    const gap = Math.max(0, ...chunks.slice(1).map(([at], i) => at - chunks[i][0]));
    return `${chunks.length} audio chunks, ${seconds.toFixed(2)} s of audio over ${((chunks.at(-1)[0] - chunks[0][0]) / 1000).toFixed(2)} s, longest wait ${gap} ms`;
  };

  // One dictation into the entry; answers its history entry and the entry's text.
  const dictateInto = async (label) => {
    const before = storedHistory(program).length;
    const startedAt = await session.run("return performance.now();");
    await field.focus("line");
    await field.set("line", "");
    await speak(session, "shortcut");
    const [entry] = await waitFor(`the ${label} history entry`, () => storedHistory(program).length > before && storedHistory(program), DELIVERY_WAIT_MS);
    // Typed text arrives a few characters at a time: wait for all of it.
    const text = await field.waitForText("line", wholeSentence, `the ${label} sentence in the entry`, 30000).catch(async (error) => {
      const [entry] = storedHistory(program);
      const active = (() => {
        try {
          return execFileSync("xdotool", ["getactivewindow", "getwindowname"], { env: program.env, encoding: "utf8" }).trim();
        } catch {
          return null;
        }
      })();
      throw new Error(
        `${error.message}; the entry holds ${JSON.stringify(await field.text("line"))}; the history entry ${JSON.stringify({ text: entry?.text, insertion: entry?.insertionResultCode })}; the active window ${JSON.stringify(active)}; ${await chunkSummary(startedAt)}`,
      );
    });
    trace(`${label}: ${JSON.stringify(text)} from ${entry.provider}`);
    // The page's own figures, for the record: the first partial text after
    // the start, and the final text after the stop.
    console.log(`# ${label}: ${entry.provider}, first text ${entry.firstResultMilliseconds ?? "-"} ms after the start, final text ${entry.finalResultMilliseconds ?? "-"} ms after the stop`);
    return { entry, text };
  };

  await check("a cloud dictation lands in the field, and its session request carries what the service needs", async () => {
    const since = await lastSeq();
    const { entry } = await dictateInto("cloud");
    expectEqual(entry.provider, "cloudStreaming", "the entry's provider");
    expect(wholeSentence(entry.text), `the history entry holds ${JSON.stringify(entry.text)}`);
    const requests = await logged(since, SESSION_PATH);
    expectEqual(requests.length, 1, "session requests");
    const [request] = requests;
    expectEqual([request.method, request.status], ["POST", 200], "the session request's method and answer");
    expect(/^application\/json\b/.test(request.headers["content-type"] ?? ""), `content-type ${request.headers["content-type"]}`);
    expect(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(request.headers["idempotency-key"] ?? ""), `idempotency-key ${request.headers["idempotency-key"]}`);
    expectEqual(request.headers.authorization, `Bearer ${tokens.access_token}`, "the bearer token");
    const body = JSON.parse(request.body);
    expectEqual(Object.keys(body), ["processing_consent", "processing_mode", "language", "vocabulary"], "the body's keys in order");
    expectEqual(body, { processing_consent: true, processing_mode: "ephemeral", language: "en", vocabulary: ["Halvenor", "Tovrelin"] }, "the body");
    // The socket was opened with the session's secret as a subprotocol.
    const sockets = await logged(since, SOCKET_PATH);
    expectEqual(sockets.map((s) => s.status), [101], "socket upgrades");
    const protocols = (sockets[0].headers["sec-websocket-protocol"] ?? "").split(",").map((p) => p.trim());
    expect(protocols[0] === "realtime" && /^openai-insecure-api-key\.[a-z]{2}_/.test(protocols[1] ?? ""), `subprotocols ${protocols}`);
  });

  await check("a socket cut mid-dictation is reconnected and the whole sentence delivered", async () => {
    const since = await lastSeq();
    // Fifteen chunks are 3 s of audio: the cut comes halfway through the
    // sentence, whose first half only the replay can bring to the new socket.
    await standin.force({ path: SOCKET_PATH, drop_after_appends: 15 });
    const { entry } = await dictateInto("reconnected");
    expectEqual(entry.provider, "cloudStreaming", "the entry's provider");
    expect(wholeSentence(entry.text), `the history entry holds ${JSON.stringify(entry.text)}`);
    const sessions = await logged(since, SESSION_PATH);
    expectEqual(sessions.length, 2, "session requests (one for the reconnection)");
    expect(sessions[0].headers["idempotency-key"] !== sessions[1].headers["idempotency-key"], "the reconnection's request reused the idempotency key");
    expectEqual((await logged(since, SOCKET_PATH)).map((s) => s.status), [101, 101], "socket upgrades");
  });

  await check("a dictation to the chat destination reaches the stand-in's webhook sink", async () => {
    const hook = `${standin.info.webhook_base}T0001/B0001/e2e`;
    const stored = await session.invoke("store_secret", { key: "slack-webhook", value: hook });
    expect(stored.ok, `store_secret: ${JSON.stringify(stored)}`);
    const since = await lastSeq();
    const before = storedHistory(program).length;
    await speak(session, SLACK_SHORTCUT.xdotool);
    const [posted] = await waitFor("the post to the sink", async () => {
      const found = await logged(since, "/services/T0001/B0001/e2e");
      return found.length > 0 && found;
    }, DELIVERY_WAIT_MS);
    expectEqual([posted.method, posted.status], ["POST", 200], "the post's method and answer");
    expect(/^application\/json\b/.test(posted.headers["content-type"] ?? ""), `content-type ${posted.headers["content-type"]}`);
    const body = JSON.parse(posted.body);
    expectEqual(Object.keys(body), ["text"], "the post's keys");
    expect(wholeSentence(body.text), `posted ${posted.body}`);
    expectEqual((await logged(since, SESSION_PATH)).length, 1, "session requests");
    // The text went to the channel, not into the field, and is kept.
    await waitFor("the destination's history entry", () => storedHistory(program).length > before, 30000);
    expect(wholeSentence(storedHistory(program)[0].text), `the entry holds ${JSON.stringify(storedHistory(program)[0].text)}`);
  });

  // The web service answering nothing useful, and the speech socket refused.
  const unreachable = [
    { name: "the web service", fault: { path: SESSION_PATH, status: 503, body: { error: { code: "unavailable", message: "down" } } } },
    { name: "the speech socket", fault: { path: SOCKET_PATH, status: 503 } },
  ];
  for (const { name, fault } of unreachable) {
    await check(`with ${name} unreachable the local engine's transcript is delivered with the fallback notice`, async () => {
      await standin.force(fault);
      await watchNotices(session, /transcrite sur cet appareil, le cloud ne répond pas[^\n]*|transcribed on this device; the cloud isn’t answering[^\n]*/);
      const { entry } = await dictateInto(`local after ${name}`);
      expectEqual(entry.provider, "localWhisper", "the entry's provider");
      expect(wholeSentence(entry.text), `the history entry holds ${JSON.stringify(entry.text)}`);
      expectEqual((await noticesSeen(session)).length, 1, "fallback notices shown");
    });
  }

  await check("a socket cut twice is given up, and the audio kept for it is transcribed by the local engine", async () => {
    const since = await lastSeq();
    // The first cut at 3 s, while the sentence is spoken and its item not
    // transcribed, then the reconnection's socket refused: the dictation
    // stops by itself and the local engine hears what was captured until then.
    await standin.force({ path: SOCKET_PATH, drop_after_appends: 15 }, { path: SOCKET_PATH, status: 503 });
    await watchNotices(session, /The connection to the transcription service was closed\.|La connexion au service de transcription a été coupée\./);
    const before = storedHistory(program).length;
    await field.focus("line");
    await field.set("line", "");
    await speak(session, "shortcut", "none");
    const [entry] = await waitFor("the history entry", () => storedHistory(program).length > before && storedHistory(program), DELIVERY_WAIT_MS);
    expectEqual(entry.provider, "localWhisper", "the entry's provider");
    // The sentence's beginning, and none of its end, spoken after the stop.
    const heard = words(entry.text);
    const beginning = words(SENTENCE).slice(0, 8).filter((word) => heard.includes(word));
    expect(beginning.length >= 2 && !heard.some((word) => ["meeting", "starts", "tomorrow", "morning"].includes(word)), `the history entry holds ${JSON.stringify(entry.text)}`);
    await field.waitForText("line", (t) => t.trim() === entry.text.trim(), "the entry's text in the field", 30000);
    expectEqual((await noticesSeen(session)).length, 1, "connection-lost notices shown");
    expectEqual((await logged(since, SOCKET_PATH)).map((s) => s.status), [101, 503], "socket upgrades");
  });
}

await runTests(main, async () => {
  await running?.stop().catch(() => undefined);
  await field?.quit();
  await standin.stop();
  program?.cleanup();
});
