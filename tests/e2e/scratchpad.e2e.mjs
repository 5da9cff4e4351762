// End to end on the headless desktop, with the reference engine: with "save
// to scratchpad" on, a dictation into the fixture's field lands in the main
// note; a version kept on the page is restored; the palette reaches a page
// typed without its accents; and typing still waiting to be written reaches
// library.json when the tray's Quit ends the program.
// Usage: node scratchpad.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { existsSync } from "node:fs";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { FieldApp, TrayHost, busNameOwnerPid, dictate, installReferenceEngine, menuEntry, prepareProgram, readLibrary, startProgram, waitForEngine } from "./dictation.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const program = prepareProgram("scratchpad", {
  signedIn: true,
  settings: { shortcutMode: "toggle", saveToNotes: true, interfaceLanguage: "fr", dictationSoundsEnabled: false },
});
const mainNote = () => readLibrary(program)?.library?.notes?.find((n) => n.id === "main");
const note = (session) => session.run("return document.querySelector('textarea.scratchpad-text')?.value ?? null;");
const pressKey = (session, key, ctrlKey = true) => session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: arguments[1], bubbles: true })); return true;", key, ctrlKey);
const clickText = (session, selector, text) =>
  session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );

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

  await check("the palette opens a page typed without its accents", async () => {
    await pressKey(session, "k");
    await waitFor("the palette's field", () => session.run("return document.activeElement?.getAttribute('role') === 'combobox';"));
    await session.type("dialog.palette input", "reglages");
    await session.run("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); return true;");
    await waitFor("the settings page", async () => (await session.run("return document.querySelector('h1.page-title')?.textContent ?? null;")) === "Réglages");
  });

  await check("the tray's Quit writes the typing still waiting first", async () => {
    await pressKey(session, "7");
    await waitFor("the note on the page", async () => (await note(session)) === dictated);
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
  await running?.stop();
  tray?.end();
  await field?.quit();
  program.cleanup();
});
