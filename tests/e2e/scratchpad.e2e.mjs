// End to end on the headless desktop, against the stand-in services and their
// speech socket (the reference engine): with "save to scratchpad" on, a
// dictation into the fixture's field lands in the main note; a version kept
// on the page is restored; "Résumer" replaces the note with the service's
// summary, keeping the previous text as a version; the palette reaches a page
// typed without its accents; on the transforms page a numbered list needs no
// service, a shortening runs through it and is undone; a custom transform's
// shortcut over the fixture's selection shows its rewrite on the home page; a
// style given to the fixture on the tone page, with the automatic rewrite on,
// travels with the next dictation's rewrite; and typing still waiting to be
// written reaches library.json when the tray's Quit ends the program.
// Usage: node scratchpad.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { basename } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import {
  FieldApp,
  SHORTCUT,
  TrayHost,
  busNameOwnerPid,
  dictate,
  installReferenceEngine,
  menuEntry,
  prepareProgram,
  readLibrary,
  startProgram,
  storedHistory,
  tap,
  tools,
  waitForEngine,
  wholeSentence,
} from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const { engine, model, fieldApp } = tools();
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const TRANSFORM_SHORTCUT = { stored: "Maj+Ctrl+F8", xdotool: "ctrl+shift+F8" };
const CUSTOM = { id: "3f1c2b8e-52d4-4c1e-9a77-0d6f1b2c3a01", name: "Entre crochets", instruction: "Mettre entre crochets", shortcut: TRANSFORM_SHORTCUT.stored };

const user = { email: "scratchpad@tovrelin.test", password: "scratchpad end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`, "--engine", engine, "--engine-model", model] });
const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
  method: "POST",
  headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
  body: JSON.stringify(user),
});
const tokens = JSON.parse(signIn.body.toString());
const program = prepareProgram("scratchpad", {
  library: {
    version: 3,
    settings: {
      shortcut: SHORTCUT.stored,
      shortcutMode: "toggle",
      onboardingCompletedVersion: 1,
      saveToNotes: true,
      interfaceLanguage: "fr",
      language: "en-US",
      asrEngine: "cloud-then-local",
      cloudTranscriptionConsent: true,
      liveInsertionEnabled: false,
      dictationSoundsEnabled: false,
      // Turned on from the tone page.
      autoToneEnabled: false,
    },
    session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
    customTransforms: [CUSTOM],
  },
});
program.signedIn = true;
Object.assign(program.env, standin.programEnvironment());

const mainNote = () => readLibrary(program)?.library?.notes?.find((n) => n.id === "main");
const note = (session) => session.run("return document.querySelector('textarea.scratchpad-text')?.value ?? null;");
const pressKey = (session, key, ctrlKey = true) => session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: arguments[1], bubbles: true })); return true;", key, ctrlKey);
const clickText = (session, selector, text) =>
  session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]) && !e.disabled);
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );
const lastSeq = async () => (await standin.requests()).at(-1)?.seq ?? 0;
const polishRequests = async (since) => (await standin.requests(since)).filter((r) => r.path === "/api/polish" && r.method === "POST").map((r) => JSON.parse(r.body));
const homeText = (session) => session.run("return document.querySelector('textarea.transforms-source')?.value ?? null;");

// Types into the palette and takes its active entry with Enter.
async function fromPalette(session, text) {
  await pressKey(session, "k");
  await waitFor("the palette's field", () => session.run("return document.activeElement?.getAttribute('role') === 'combobox';"));
  await session.type("dialog.palette input", text);
  await session.run("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); return true;");
}

let running = null;
let field = null;
let tray = null;

async function main() {
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  tray = new TrayHost(program.env);
  await tray.line("ready");
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);
  await tray.line("registered");

  let dictated = "";
  await check("a dictation into the fixture lands in the main note", async () => {
    await field.focus("line");
    await field.set("line", "");
    await dictate(session, SENTENCE, program, "toggle");
    dictated = await waitFor("the main note", () => mainNote()?.content, 90000);
    if (!/report/i.test(dictated)) throw new Error(`the main note holds ${JSON.stringify(dictated)}`);
  });

  await check("the scratchpad shows it; a kept version is restored over an edit", async () => {
    await pressKey(session, "7");
    await waitFor("the note on the page", async () => (await note(session)) === dictated);
    await waitFor("the keep button", () => clickText(session, ".scratchpad-toolbar button", "Garder une copie"));
    await waitFor("the kept version", () => mainNote()?.versions?.[0]?.content === dictated);
    await session.type("textarea.scratchpad-text", "Un brouillon remplacé");
    await waitFor("the edit on the page", async () => (await note(session)) === "Un brouillon remplacé");
    await waitFor("the restore link", () => clickText(session, ".scratchpad-version button", "Revenir à cette version"));
    await waitFor("the restored text", async () => (await note(session)) === dictated);
    // The file held the dictated text before the edit too: wait for the replaced text kept.
    await waitFor("the replaced text kept", () => mainNote()?.versions?.length === 2);
    expectEqual(mainNote().content, dictated, "the stored text");
    expectEqual(
      mainNote().versions.map((v) => v.content),
      ["Un brouillon remplacé", dictated],
      "the versions",
    );
  });

  await check("“Résumer” replaces the note with the service's summary and keeps the text it replaced", async () => {
    const draft = "Première phrase du brouillon. Une deuxième phrase à retirer.";
    const summary = "Première phrase du brouillon.";
    await session.type("textarea.scratchpad-text", draft);
    await waitFor("the draft on the page", async () => (await note(session)) === draft);
    const since = await lastSeq();
    await waitFor("the rewrite button", () => clickText(session, ".scratchpad-rewrites button", "Résumer"));
    await waitFor("the summary in the note", async () => (await note(session)) === summary);
    expectEqual(
      (await polishRequests(since)).map((r) => [r.action, r.text]),
      [["summarize", draft]],
      "the requests to the writing service",
    );
    await waitFor("the summary stored", () => mainNote()?.content === summary);
    expectEqual(mainNote().versions[0].content, draft, "the newest version");
    await waitFor("the restore link", () => clickText(session, ".scratchpad-version button", "Revenir à cette version"));
    await waitFor("the draft restored", async () => (await note(session)) === draft);
    await waitFor("the draft stored", () => mainNote()?.content === draft);
  });

  await check("the palette opens a page typed without its accents", async () => {
    await fromPalette(session, "reglages");
    await waitFor("the settings page", async () => (await session.run("return document.querySelector('h1.page-title')?.textContent ?? null;")) === "Réglages");
  });

  await check("on the transforms page a numbered list needs no service, and a shortening runs through it and is undone", async () => {
    await pressKey(session, "6");
    await waitFor("the transforms page", async () => (await homeText(session)) !== null);
    const list = "pommes, poires; 2,5 kg de farine";
    await session.type("textarea.transforms-source", list);
    await waitFor("the list's source", async () => (await homeText(session)) === list);
    let since = await lastSeq();
    await fromPalette(session, "liste numerotee");
    await waitFor("the numbered list", async () => (await homeText(session)) === "1. pommes\n2. poires\n3. 2,5 kg de farine");
    expectEqual(await polishRequests(since), [], "requests to the writing service");

    const long = "euh un texte euh assez long";
    await session.type("textarea.transforms-source", long);
    await waitFor("the shortening's source", async () => (await homeText(session)) === long);
    since = await lastSeq();
    await waitFor("the shortening button", () => clickText(session, ".transforms-choice button", "Rendre plus court"));
    await waitFor("the shortened text", async () => (await homeText(session)) === "Un texte assez long.");
    expectEqual(
      (await polishRequests(since)).map((r) => [r.action, r.text, r.style]),
      [["concise", long, "Clair"]],
      "the requests to the writing service",
    );
    await waitFor("the undo button", () => clickText(session, "[role=region] button", "Annuler"));
    await waitFor("the text before the shortening", async () => (await homeText(session)) === long);
  });

  await check("a custom transform's shortcut over the fixture's selection shows its rewrite on the home page", async () => {
    const selected = "bonjour tout le monde";
    await field.focus("line");
    await field.set("line", selected);
    await field.request({ op: "select", field: "line", start: 0, end: selected.length });
    const since = await lastSeq();
    // The toasts shown meanwhile say why a press did nothing.
    await session.run(
      `window.__e2eToasts = [];
       new MutationObserver(() => {
         for (const toast of document.querySelectorAll(".toast-text")) if (!window.__e2eToasts.includes(toast.textContent)) window.__e2eToasts.push(toast.textContent);
       }).observe(document.body, { subtree: true, childList: true, characterData: true });
       return true;`,
    );
    tap(TRANSFORM_SHORTCUT.xdotool);
    const requests = await waitFor("the custom rewrite's request", async () => {
      const found = await polishRequests(since);
      return found.length > 0 && found;
    }).catch(async (error) => {
      throw new Error(`${error.message}; toasts ${JSON.stringify(await session.run("return window.__e2eToasts;"))}`);
    });
    expectEqual(
      requests.map((r) => [r.action, r.text, r.instruction]),
      [["custom", selected, CUSTOM.instruction]],
      "the requests to the writing service",
    );
    await pressKey(session, "1");
    const shown = await waitFor("the home preview", () => session.run("return document.querySelector('[data-testid=command-preview-transformed]')?.textContent ?? null;"));
    expectEqual(shown, `[${CUSTOM.instruction}] Bonjour tout le monde.`, "the preview");
    expectEqual(await field.text("line"), selected, "the field");
  });

  await check("a style given to the fixture on the tone page travels with the next dictation's automatic rewrite", async () => {
    await pressKey(session, "5");
    const appsCard = "[...document.querySelectorAll('.tone-card')].find((c) => c.querySelector('h2')?.textContent === 'Par application')";
    await waitFor("the fixture's add button", () =>
      session.run(
        `const button = [...(${appsCard}?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim().startsWith("Ajouter "));
         if (!button) return false;
         button.click();
         return true;`,
      ),
    );
    const profileId = basename(fieldApp).toLowerCase();
    const profile = () => readLibrary(program)?.library?.applicationStyleProfiles?.find((p) => p.bundleIdentifier === profileId);
    await waitFor("the fixture's profile stored", profile);
    await session.run(
      `const select = ${appsCard}.querySelector("select");
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "Formel");
       select.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
    );
    await waitFor("the fixture's style stored", () => profile()?.style === "Formel");
    await session.run("const box = document.querySelector('.tone-switch input[role=switch]'); if (!box.checked) box.click(); return true;");
    await waitFor("the automatic rewrite stored", () => readLibrary(program)?.library?.settings?.autoToneEnabled === true);

    const before = storedHistory(program).length;
    await field.focus("line");
    await field.set("line", "");
    const since = await lastSeq();
    await dictate(session, SENTENCE, program, "toggle");
    const [request] = await waitFor(
      "the dictation's rewrite request",
      async () => {
        const found = (await polishRequests(since)).filter((r) => r.action === "polish");
        return found.length > 0 && found;
      },
      90000,
    );
    expectEqual(request.style, "Formel", "the rewrite's style");
    if (!wholeSentence(SENTENCE, request.text)) throw new Error(`the rewrite was asked of ${JSON.stringify(request.text)}`);
    await waitFor("the dictation's history entry", () => storedHistory(program).length === before + 1);
  });

  await check("the tray's Quit writes the typing still waiting first", async () => {
    await pressKey(session, "7");
    await waitFor("the note on the page", async () => (await note(session)) === mainNote()?.content);
    // The entry is found first, so that the click follows the last key well
    // before the typing's own pause would write it.
    const quit = await waitFor("the menu's Quit entry", async () => menuEntry(JSON.parse((await tray.send("layout", "layout")).slice("layout ".length)), ["Quitter Tovrelin", "Quit Tovrelin"]));
    const pid = busNameOwnerPid(program.env, program.busName);
    await session.type("textarea.scratchpad-text", "Les derniers mots tapés");
    await tray.send(`click ${quit}`, "clicked");
    await waitFor("the program to end", () => !existsSync(`/proc/${pid}`));
    expectEqual(mainNote()?.content, "Les derniers mots tapés", "the stored note");
    running.driver.kill();
    running = null;
  });
}

await runTests(main, async () => {
  if (running) await running.stop();
  // The tray's Quit ended the program without its session being cleared: the
  // keyring is the desktop's, and the next test must start signed out.
  else execFileSync("secret-tool", ["clear", "target", "ai.tovrelin.desktop.session.v1"], { env: program.env, stdio: "ignore", timeout: 10000 });
  tray?.end();
  await field?.quit();
  await standin.stop();
  program.cleanup();
});
