// End to end on the headless desktop, against the stand-in services, with the
// reference engine: a calendar file whose event is under way offers its title
// in the capture sheet; a meeting recorded from the sheet (speech on the
// virtual microphone) is found by a spoken word typed in capitals, its
// speaker renamed, its text exported as txt and csv and its audio as WAV
// through the real save dialog; a question about it is answered by the web
// service; a stored meeting's summary and decisions reach the chat webhook
// sink; after a restart the meetings are still there and the recording
// removed behind the program's back is reported missing.
// Usage: node meetings.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  busNameOwnerPid,
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  readLibrary,
  speechFile,
  startProgram,
  waitForEngine,
  writeLibrary,
} from "./dictation.mjs";
import { activateProgramWindow, answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const EVENT_TITLE = "Quarterly planning review";
const SPEAKER = "Alice";
// The mix, the engine's run and the save, on a machine busy with other builds.
const FINISH_WAIT_MS = 120000;

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

// A meeting as an earlier run stored it, with its kept audio, a summary and a decision.
const SEEDED = {
  id: "seeded-budget",
  title: "Budget review",
  startedAt: "2026-03-10T09:00:00.000Z",
  source: "microphone",
  participants: [{ id: "dana", label: "Speaker 1", isLocalUser: false, displayName: "Dana" }],
  consent: { basis: "announcedInMeeting", obtainedAt: "2026-03-10T08:59:00.000Z", informedParticipantCount: 3, persistentIndicatorShown: true },
  audio: { state: "retained", fileName: "seeded-budget.wav" },
  segments: [{ id: "s1", startSeconds: 0, endSeconds: 4, text: "We keep the budget as planned and ship the beta on Monday.", speakerID: "dana" }],
  actionItems: [],
  decisions: [{ id: "d1", text: "Ship the beta on Monday", sourceSegmentIDs: ["s1"], decidedBySpeakerID: "dana", atSeconds: 3 }],
  createdAt: "2026-03-10T10:00:00.000Z",
  updatedAt: "2026-03-10T10:05:00.000Z",
  endedAt: "2026-03-10T10:00:00.000Z",
  language: "en",
  summary: { origin: "local", generatedAt: "2026-03-10T10:05:00.000Z", overview: "The budget stays as planned.", keyPoints: ["The beta ships on Monday"] },
};

const user = { email: "meetings@tovrelin.test", password: "meetings end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
let program = null;
let running = null;

const logged = async (since, path) => (await standin.requests(since)).filter((r) => r.path === path && r.method !== "OPTIONS");
const lastSeq = async () => (await standin.requests()).at(-1)?.seq ?? 0;

// The store file as the program last saved it, each meeting with its transcript.
function storedMeetings() {
  const file = join(program.storeDir, "meetings.json");
  if (!existsSync(file)) return [];
  const stored = JSON.parse(readFileSync(file, "utf8"));
  return (stored.meetings ?? []).map((m) => ("segments" in m ? m : { ...m, segments: stored[m.transcript] ?? [] }));
}

// The plain transcript, the txt and the csv of a stored meeting, as a user's
// other programs would read them.
const speakerOf = (meeting, id) => {
  const p = meeting.participants.find((q) => q.id === id);
  return p ? (p.displayName?.trim() ? p.displayName : p.label) : null;
};
const plain = (meeting) =>
  meeting.segments.map((s) => (speakerOf(meeting, s.speakerID) ? `${speakerOf(meeting, s.speakerID)} : ${s.text}` : s.text)).join("\n");
const cell = (value) => {
  const guarded = /^[=+\-@\t\r]/.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(guarded) ? `"${guarded.replace(/"/g, '""')}"` : guarded;
};
const expectedTxt = (meeting) => `${meeting.title}\n${meeting.startedAt}\n\n${plain(meeting)}\n`;
const expectedCsv = (meeting) =>
  [
    "start_seconds,end_seconds,speaker,text",
    ...meeting.segments.map((s) => [s.startSeconds.toFixed(3), s.endSeconds.toFixed(3), cell(speakerOf(meeting, s.speakerID) ?? ""), cell(s.text)].join(",")),
  ]
    .map((line) => `${line}\r\n`)
    .join("");

const run = (session, script, ...args) => session.run(script, ...args);
// Clicks the enabled button whose text (or accessible name) is `text`, inside `scope`.
const clickButton = (session, text, scope = "body") =>
  waitFor(`the button “${text}”`, () =>
    run(
      session,
      `const b = [...document.querySelectorAll(arguments[0] + " button")].find((e) => e.textContent.trim() === arguments[1] || e.getAttribute("aria-label") === arguments[1]);
       if (!b || b.disabled) return false;
       b.click();
       return true;`,
      scope,
      text,
    ),
  );
const pageText = (session, selector) => run(session, "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());", selector);
// Picks a choice of a select as the page's own change handler sees it.
const choose = (session, selector, index, value) =>
  run(
    session,
    `const select = document.querySelectorAll(arguments[0])[arguments[1]];
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[2]);
     select.dispatchEvent(new Event("change", { bubbles: true }));
     return select.value;`,
    selector,
    index,
    value,
  );

async function openMeetings(session) {
  await waitFor("the application frame", () => run(session, "return document.querySelector('.app-shell') !== null;"), 30000);
  await run(session, "window.dispatchEvent(new KeyboardEvent('keydown', { key: '2', ctrlKey: true, bubbles: true }));");
  await waitFor("the meetings page", () => run(session, "return document.querySelector('.meetings-page') !== null;"), 30000);
}

// A row's text is its title, date and source: found by its title.
const selectMeeting = (session, title) =>
  waitFor(`the row of “${title}”`, () =>
    run(
      session,
      `const b = [...document.querySelectorAll(".meetings-list li button")].find((e) => e.querySelector("strong")?.textContent === arguments[0]);
       if (!b) return false;
       b.click();
       return b.getAttribute("aria-pressed") === "true" || document.querySelector(".meetings-detail h2")?.textContent === arguments[0];`,
      title,
    ),
  );

// Saves through the detail's export button `label` into `target`; answers the file's bytes.
async function exportThroughDialog(session, pid, label, target) {
  await activateProgramWindow(pid);
  const shown = waitForFileDialog(pid);
  await clickButton(session, label, ".meetings-exports");
  await answerFileDialog(await shown, target);
  await waitFor(`the exported ${label}`, () => existsSync(target));
  return readFileSync(target);
}

function signedInLibrary(tokens) {
  return {
    version: 3,
    settings: { onboardingCompletedVersion: 1, interfaceLanguage: "en", language: "en-US", cloudTranscriptionConsent: true, dictationSoundsEnabled: false },
    session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
  };
}

async function main() {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  expect(typeof tokens.access_token === "string", `no session from the stand-in: ${signIn.body}`);
  program = prepareProgram("meetings", { library: signedInLibrary(tokens) });
  program.signedIn = true;
  Object.assign(program.env, standin.programEnvironment());
  const audioDir = join(program.storeDir, "MeetingAudio");
  mkdirSync(audioDir, { recursive: true });
  writeFileSync(join(audioDir, SEEDED.audio.fileName), Buffer.alloc(1044));
  writeFileSync(
    join(program.storeDir, "meetings.json"),
    JSON.stringify({ version: 1, meetings: [SEEDED], retentionPolicy: { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: null } }),
  );
  // An event under way now, in UTC.
  const stamp = (ms) => new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
  const calendarFile = join(program.base, "agenda.ics");
  writeFileSync(
    calendarFile,
    [
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//e2e//EN",
      "BEGIN:VEVENT",
      "UID:planning@e2e",
      `DTSTAMP:${stamp(Date.now())}`,
      `DTSTART:${stamp(Date.now() - 10 * 60000)}`,
      `DTEND:${stamp(Date.now() + 50 * 60000)}`,
      `SUMMARY:${EVENT_TITLE}`,
      "ATTENDEE;CN=Alice Martin:mailto:alice@example.test",
      "END:VEVENT",
      "END:VCALENDAR",
      "",
    ].join("\r\n"),
  );
  installReferenceEngine(program);
  // Made before the program starts: flite takes a moment on a loaded machine.
  const speech = speechFile(program, SENTENCE);

  running = await startProgram(program, programPath, driverPath, []);
  let { session } = running;
  await waitForEngine(session);
  const pid = busNameOwnerPid(program.env, program.busName);
  await openMeetings(session);

  await check("an imported calendar's event under way is offered as the meeting's title", async () => {
    await waitFor("the stored meeting in the list", async () => (await pageText(session, ".meetings-list li strong")).includes(SEEDED.title));
    await activateProgramWindow(pid);
    const shown = waitForFileDialog(pid);
    await clickButton(session, "Import an .ics file…", ".meetings-calendar");
    await answerFileDialog(await shown, calendarFile);
    await waitFor("the event under way on the calendar card", async () => (await pageText(session, ".meetings-calendar-now"))[0]?.startsWith(EVENT_TITLE));
    await clickButton(session, "Start a meeting", ".page-actions");
    await clickButton(session, `Use “${EVENT_TITLE}”`, "dialog");
    await waitFor("the title in the field", () =>
      run(session, "return document.querySelector('dialog input:not([type])')?.value === arguments[0];", EVENT_TITLE),
    );
  });

  let recorded = null;
  await check("a meeting recorded from the sheet is transcribed and kept with its audio", async () => {
    // The source stays "microphone", the first choice.
    expectEqual(await choose(session, "dialog select", 1, "announcedInMeeting"), "announcedInMeeting", "the consent basis");
    await session.type("dialog input[type=number]", "2");
    await clickButton(session, "Record the meeting", "dialog");
    await waitFor("the live banner", async () => (await pageText(session, ".meetings-live")).some((t) => t.startsWith("Recording")), 30000);
    await playIntoMicrophone(speech);
    await clickButton(session, "Stop", ".meetings-live");
    recorded = await waitFor("the recorded meeting in meetings.json", () => storedMeetings().find((m) => m.id !== SEEDED.id && m.endedAt), FINISH_WAIT_MS);
    expectEqual(recorded.title, EVENT_TITLE, "the recorded meeting's title");
    expectEqual([recorded.consent.basis, recorded.consent.informedParticipantCount], ["announcedInMeeting", 2], "the consent");
    expect(/report/i.test(plain(recorded)), `the transcript holds ${JSON.stringify(plain(recorded))}`);
    expect(recorded.audio.state === "retained" && existsSync(join(audioDir, recorded.audio.fileName)), `the audio ${JSON.stringify(recorded.audio)}`);
    await waitFor("the live banner gone", async () => (await pageText(session, ".meetings-live")).length === 0);
  });
  if (recorded === null) return;

  await check("a spoken word typed in capitals finds the meeting, and its speaker is renamed", async () => {
    await session.type(".meetings-list input[type=search]", "REPORT");
    await waitFor(
      "only the recorded meeting listed",
      async () => JSON.stringify(await pageText(session, ".meetings-list li strong")) === JSON.stringify([EVENT_TITLE]),
    );
    await selectMeeting(session, EVENT_TITLE);
    const name = `.meetings-detail input[aria-label^="Name of"]`;
    await waitFor("the speaker's name field", () => run(session, "return document.querySelector(arguments[0]) !== null;", name));
    await session.type(name, SPEAKER);
    await run(session, "document.querySelector(arguments[0]).blur();", name);
    recorded = await waitFor("the name in meetings.json", () =>
      storedMeetings().find((m) => m.id === recorded.id && m.participants.some((p) => p.displayName === SPEAKER)),
    );
    await waitFor("the name beside the segments", async () => (await pageText(session, ".meetings-segments strong")).every((t) => t === SPEAKER));
  });

  await check("the text is exported as txt and csv, and the audio as WAV, through the save dialog", async () => {
    const txt = await exportThroughDialog(session, pid, "Text (.txt)", join(program.base, "exported-meeting.txt"));
    expectEqual(txt.toString("utf8"), expectedTxt(recorded), "the txt file");
    expect(txt.toString("utf8").includes(`${SPEAKER} : `), "the txt names the speaker");
    const csv = await exportThroughDialog(session, pid, "Spreadsheet (.csv)", join(program.base, "exported-table.csv"));
    expectEqual(csv.toString("utf8"), expectedCsv(recorded), "the csv file");
    const wav = await exportThroughDialog(session, pid, "Audio (.wav)", join(program.base, "exported-audio.wav"));
    expect(wav.equals(readFileSync(join(audioDir, recorded.audio.fileName))), "the exported WAV differs from the kept recording");
    expectEqual(wav.toString("ascii", 0, 4) + wav.toString("ascii", 8, 12), "RIFFWAVE", "the WAV's header");
    await waitFor("the audio export's message", async () => (await pageText(session, ".meetings-detail .meetings-status")).includes("Audio exported."));
  });

  await check("a question about the meeting is answered by the web service from its transcript", async () => {
    const since = await lastSeq();
    await clickButton(session, "Questions", ".meetings-detail [role=tablist]");
    await session.type(".meetings-question input", "Who gets the report?");
    await clickButton(session, "Ask", ".meetings-question");
    const answer = await waitFor("the answer", async () => (await pageText(session, ".meetings-answer p.selectable"))[0], 30000).catch(async (error) => {
      // Whether the question went out, and what the form shows instead.
      const requests = (await logged(since, "/api/meeting-answer")).map((r) => r.status);
      throw new Error(`${error.message}; the stand-in answered ${JSON.stringify(requests)}; the form shows ${JSON.stringify(await pageText(session, ".meetings-question"))}`);
    });
    const [asked] = await logged(since, "/api/meeting-answer");
    expect(asked, "no question in the stand-in's log");
    expectEqual([asked.method, asked.status, asked.headers.authorization], ["POST", 200, `Bearer ${tokens.access_token}`], "the question's request");
    const body = JSON.parse(asked.body);
    expectEqual([body.question, body.title, body.transcript], ["Who gets the report?", EVENT_TITLE, plain(recorded)], "the question's body");
    expect(/report/i.test(answer), `the answer shown is ${JSON.stringify(answer)}`);
  });

  await check("a stored meeting's summary and decisions are posted to the chat webhook", async () => {
    const hook = `${standin.info.webhook_base}T0001/B0001/meetings`;
    await session.type(".meetings-slack-address input", hook);
    await clickButton(session, "Save the webhook", ".meetings-slack-address");
    await waitFor("the webhook saved", () =>
      run(session, "return document.querySelector('.meetings-slack-address').textContent.includes('Slack webhook saved.');"),
    );
    await session.type(".meetings-list input[type=search]", "budget");
    await selectMeeting(session, SEEDED.title);
    await clickButton(session, "Summary", ".meetings-detail [role=tablist]");
    const since = await lastSeq();
    await clickButton(session, "Send to Slack", ".meetings-slack");
    await waitFor("the sent message", async () => (await pageText(session, ".meetings-slack [role=status]")).includes("Notes sent to Slack."), 30000);
    const [posted] = await logged(since, "/services/T0001/B0001/meetings");
    expect(posted, "nothing posted to the sink");
    expectEqual([posted.method, posted.status, posted.headers.authorization], ["POST", 200, undefined], "the post");
    const text = JSON.parse(posted.body).text;
    for (const part of [`*${SEEDED.title}*`, SEEDED.summary.overview, `• ${SEEDED.summary.keyPoints[0]}`, "*Decisions made*", `• ${SEEDED.decisions[0].text}`])
      expect(text.includes(part), `the post lacks ${JSON.stringify(part)}: ${JSON.stringify(text)}`);
  });

  await check("after a restart the meetings are kept, and a recording removed meanwhile is reported missing", async () => {
    await running.stop();
    running = null;
    rmSync(join(audioDir, recorded.audio.fileName));
    // The stop signed out of the desktop's keyring: the session goes back in the file.
    const stored = readLibrary(program);
    stored.library.session = signedInLibrary(tokens).session;
    writeLibrary(program, stored);
    running = await startProgram(program, programPath, driverPath, []);
    session = running.session;
    await openMeetings(session);
    await waitFor(
      "both meetings listed",
      async () => JSON.stringify(await pageText(session, ".meetings-list li strong")) === JSON.stringify([SEEDED.title, EVENT_TITLE]),
      30000,
    );
    await selectMeeting(session, EVENT_TITLE);
    await clickButton(session, "1 things to check", ".meetings-detail");
    await waitFor("the missing-audio warning", () =>
      run(session, "return document.querySelector('.meetings-detail [role=tabpanel]').textContent.includes('The expected audio file is missing.');"),
    );
    expectEqual(storedMeetings().find((m) => m.id === recorded.id)?.audio.state, "missing", "the stored audio state");
    expect(existsSync(join(audioDir, SEEDED.audio.fileName)), "the stored meeting's audio was removed");
  });
}

await runTests(main, async () => {
  await running?.stop().catch(() => undefined);
  await standin.stop();
  program?.cleanup();
});
