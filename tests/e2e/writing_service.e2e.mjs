// End to end: the dictation's writing service in the real program against the
// stand-in's /api/polish, for a signed-in user: a dictation with live
// translation shows the translated preview while it records and delivers the
// translation; a command said after its trigger word is applied to the
// field's selection and its preview inserted into the GTK fixture's field; a
// history entry's "Réappliquer l’IA" replaces its text; and a settings search
// for "sauvegarde" leads to the backup card.
// Usage: node writing_service.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  SHORTCUT,
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  readLibrary,
  speechFile,
  startDictation,
  startProgram,
  storedHistory,
  tap,
  tools,
  waitForEngine,
  waitForQuiet,
  wholeSentence,
} from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const { engine, model } = tools();
const DELIVERY_WAIT_MS = 90000;
const POLISH_PATH = "/api/polish";

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
// A trigger word of the user's list, then the instruction, as a user says it
// (the reference engine hears flite's "command" as other words).
const TRIGGER = "computer";
const COMMAND = "computer make this more formal";
const SELECTION = "hey team see you soon";

const user = { email: "writing@tovrelin.test", password: "writing end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`, "--engine", engine, "--engine-model", model] });
let field = null;
let running = null;
let program = null;
// The translated dictation's entry, for the history's check.
let translated = null;

async function polishRequests(since) {
  return (await standin.requests(since)).filter((r) => r.path === POLISH_PATH && r.method === "POST").map((r) => ({ ...r, json: JSON.parse(r.body) }));
}
async function lastSeq() {
  return (await standin.requests()).at(-1)?.seq ?? 0;
}

// Clicks, from the page's script, the first element matching `selector`
// whose text or accessible name holds `text`: the program's window stays
// behind the field application, as for a click on the tray.
const clickText = (session, selector, text) =>
  waitFor(`${selector} “${text}”`, () =>
    session.run(
      `const [selector, text] = arguments;
       const el = [...document.querySelectorAll(selector)].find((e) => (e.textContent + " " + (e.getAttribute("aria-label") ?? "")).includes(text));
       if (!el || el.disabled) return false;
       el.click();
       return true;`,
      selector,
      text,
    ),
  );
const transcript = (session) => session.run("return document.querySelector('.home-transcript textarea')?.value ?? null;");

// Speech into a recording started with the dictation shortcut; `whileRecording`
// runs once the speech has ended, before the second press stops it.
async function speak(session, sentence, whileRecording = async () => undefined) {
  await startDictation(session, "toggle");
  const heardAt = await session.run("return performance.now();");
  await playIntoMicrophone(speechFile(program, sentence));
  await waitForQuiet(session, heardAt);
  await whileRecording();
  tap(SHORTCUT.xdotool);
}

async function main() {
  const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
    body: JSON.stringify(user),
  });
  const tokens = JSON.parse(signIn.body.toString());
  expect(typeof tokens.access_token === "string", `no session from the stand-in: ${signIn.body}`);
  program = prepareProgram("writing", {
    library: {
      version: 3,
      settings: {
        shortcut: SHORTCUT.stored,
        shortcutMode: "toggle",
        onboardingCompletedVersion: 1,
        interfaceLanguage: "fr",
        language: "en-US",
        asrEngine: "cloud-then-local",
        cloudTranscriptionConsent: true,
        liveInsertionEnabled: false,
        liveTranslation: true,
        translationLanguage: "fr-FR",
        commandTriggerWords: [TRIGGER],
        dictationSoundsEnabled: false,
      },
      session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
    },
  });
  program.signedIn = true;
  Object.assign(program.env, standin.programEnvironment());
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);

  await check("a dictation with live translation shows the translation while it records and delivers it", async () => {
    const since = await lastSeq();
    await field.focus("line");
    await field.set("line", "");
    let preview = null;
    await speak(session, SENTENCE, async () => {
      preview = await waitFor("the translated preview while recording", async () => {
        const shown = await transcript(session);
        return typeof shown === "string" && shown.startsWith("[fr-FR] ") ? shown : null;
      }, 30000);
    });
    expect(wholeSentence(SENTENCE, preview.slice(8)), `the preview shows ${JSON.stringify(preview)}`);
    const [entry] = await waitFor("the history entry", () => storedHistory(program).length > 0 && storedHistory(program), DELIVERY_WAIT_MS);
    expect(entry.text.startsWith("[fr-FR] ") && wholeSentence(SENTENCE, entry.text.slice(8)), `the entry holds ${JSON.stringify(entry.text)}`);
    await field.waitForText("line", (text) => text === entry.text, "the translation in the field");
    translated = entry;
    const translations = (await polishRequests(since)).filter((r) => r.json.action === "translate");
    // At least one for the preview and one for the final text.
    expect(translations.length >= 2, `${translations.length} translation requests`);
    expect(translations.every((r) => r.json.target_language === "fr-FR" && r.headers.authorization === `Bearer ${tokens.access_token}`), "a translation request's language or bearer");
  });

  await check("a command said after its trigger word rewrites the field's selection once its preview is inserted", async () => {
    // Live translation off again, from the home screen's options.
    await clickText(session, "button[aria-expanded]", "Options");
    await waitFor("live translation off", () =>
      session.run(
        `const box = [...document.querySelectorAll(".home-options label")].find((l) => l.textContent.includes("Traduction en direct"))?.querySelector("input");
         if (!box) return false;
         if (box.checked) box.click();
         return !box.checked;`,
      ),
    );
    await waitFor("the setting saved", () => readLibrary(program)?.library?.settings?.liveTranslation === false);
    const before = storedHistory(program).length;
    const since = await lastSeq();
    await field.focus("line");
    await field.set("line", SELECTION);
    await field.request({ op: "select", field: "line", start: 0, end: SELECTION.length });
    await speak(session, COMMAND);
    const [request] = await waitFor("the command's polish request", async () => {
      const found = (await polishRequests(since)).filter((r) => r.json.action === "custom");
      if (storedHistory(program).length > before) throw new Error(`the command was delivered as a dictation: ${JSON.stringify(storedHistory(program)[0].text)}`);
      return found.length > 0 && found;
    }, DELIVERY_WAIT_MS);
    expectEqual([request.json.text, request.status], [SELECTION, 200], "the request's text and answer");
    expect(/^make this more formal\b/i.test(request.json.instruction ?? ""), `the instruction ${JSON.stringify(request.json.instruction)}`);
    const transformed = await waitFor("the command preview", () =>
      session.run("return document.querySelector('[data-testid=command-preview-transformed]')?.textContent ?? null;"),
    );
    expect(transformed.startsWith(`[${request.json.instruction}]`), `the preview shows ${JSON.stringify(transformed)}`);
    expectEqual(await session.run("return document.querySelector('[data-testid=command-preview-original]')?.textContent;"), SELECTION, "the preview's original");
    // Nothing was typed into the field, and a command leaves no entry.
    expectEqual(await field.text("line"), SELECTION, "the field before the preview is inserted");
    await clickText(session, ".home-command-preview button", "Insérer");
    await field.waitForText("line", (text) => text === transformed, "the command's answer in place of the selection");
    expectEqual(storedHistory(program).length, before, "history entries");
  });

  await check("a history entry's improvement is reapplied through the web service", async () => {
    expect(translated !== null, "no translated entry to reapply");
    const since = await lastSeq();
    const entry = translated;
    // The transcript card shows the command's answer until the user goes back.
    if (await session.run("return document.querySelector('.home-transcript') !== null;")) await clickText(session, ".home-transcript button", "Revenir à l’accueil");
    await clickText(session, ".home-recent button", "Tout voir");
    const row = `.history-row[data-entry="${entry.id}"]`;
    await clickText(session, `${row} button`, "Plus d’actions");
    await clickText(session, `${row} [role=menuitem]`, "Réappliquer l’IA");
    const raw = entry.rawText;
    expect(typeof raw === "string" && raw !== "", `the entry has no raw text: ${JSON.stringify(entry)}`);
    const [request] = await waitFor("the reapply request", async () => {
      const found = (await polishRequests(since)).filter((r) => r.json.action === "polish");
      return found.length > 0 && found;
    });
    expectEqual(request.json.text, raw.trim(), "the reapplied text");
    // The stand-in's polish of the raw text, in place of the translation.
    const stored = await waitFor("the entry's new text", () => storedHistory(program).find((e) => e.id === entry.id && e.text !== entry.text)).catch(async (error) => {
      const notices = await session.run("return [...document.querySelectorAll('.toast, [role=status]')].map((e) => e.textContent);");
      throw new Error(`${error.message}; the entry ${JSON.stringify(storedHistory(program).find((e) => e.id === entry.id))}; notices ${JSON.stringify(notices)}`);
    });
    expect(!stored.text.startsWith("[fr-FR]") && wholeSentence(SENTENCE, stored.text), `the entry now holds ${JSON.stringify(stored.text)}`);
    expectEqual(stored.rawText, raw, "the entry's raw text");
    await waitFor("the row's new text", async () => (await session.run(`return document.querySelector('${row} .history-row-text')?.textContent;`)) === stored.text);
  });

  await check("a settings search for “sauvegarde” leads to the backup card", async () => {
    await clickText(session, "button.nav-item", "Réglages");
    // The page's code loads on its first visit.
    await waitFor("the settings search field", () => session.run("return document.querySelector('#settings-search-field') !== null;"));
    await session.type("#settings-search-field", "sauvegarde");
    await waitFor("the backup result", () => session.run("return document.querySelector('.settings-search-result[data-entry=backup]') !== null;"));
    await session.run("document.querySelector('.settings-search-result[data-entry=backup]').click();");
    await waitFor("the backup card focused", () => session.run("return document.activeElement?.id === 'settings-anchor-backup';"));
    expectEqual(await session.run("return document.activeElement.textContent;"), "Sauvegarde", "the focused heading");
  });
}

await runTests(main, async () => {
  await running?.stop().catch(() => undefined);
  await field?.quit();
  await standin.stop();
  program?.cleanup();
});
