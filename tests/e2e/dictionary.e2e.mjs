// End to end on the headless desktop, with the reference engine: a CSV of
// terms and pronunciations imported through the dictionary page and the real
// open dialog, then a dictation that says one of those pronunciations lands
// the term in the fixture's field; a quick text made on its page lands its
// content when its trigger is dictated.
// Usage: node dictionary.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { FieldApp, busNameOwnerPid, dictate, installReferenceEngine, prepareProgram, readLibrary, startProgram, storedHistory, waitForEngine } from "./dictation.mjs";
import { activateProgramWindow, answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const ENGINE_WAIT_MS = 90000;
const program = prepareProgram("dictionary", {
  signedIn: true,
  settings: { shortcutMode: "toggle", interfaceLanguage: "en", dictationSoundsEnabled: false },
});
// Words flite says and the reference engine hears reliably; a quoted field
// holding a comma and a line without a pronunciation, as a user's list has.
const CSV = 'pronunciation,term\r\nthe doctor,Dr. Okafor\r\n,"Smith, Jones & Co"\r\ncube nettes,Kubernetes\r\n';
const SIGNATURE = { trigger: "my signature", content: "Best regards,\n**Alex Martin**" };

const texts = (session, selector) => session.run("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);

function clickText(session, selector, text) {
  return session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );
}

const openPage = (session, title) => waitFor(`the ${title} page`, () => clickText(session, `button.nav-item[title="${title}"]`, ""));

// Dictates `sentence` into `name` (emptied first) and resolves with the
// field's text once the dictation's entry is stored.
async function dictateInto(session, field, name, sentence) {
  await field.focus(name);
  await field.set(name, "");
  const before = storedHistory(program).length;
  await dictate(session, sentence, program, "toggle");
  await waitFor("the dictation's entry", () => storedHistory(program).length > before, ENGINE_WAIT_MS);
  return field.waitForText(name, (text) => (text ?? "") !== "", `the text in ${name}`);
}

let running = null;
let field = null;

async function main() {
  installReferenceEngine(program);
  const csv = join(program.base, "import-terms.csv");
  writeFileSync(csv, CSV);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  await waitForEngine(session);
  const pid = busNameOwnerPid(program.env, program.busName);

  // The page starts with the English texts only; the French ones load on the switch.
  await check("the interface switches language live, both ways", async () => {
    const choose = (language) =>
      session.run(
        "const s = document.querySelector('.language-select select'); s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }));",
        language,
      );
    const shown = async () => (await session.run("return [document.documentElement.lang, document.querySelector('button.nav-item[title]')?.title];")).join();
    await waitFor("the English interface", async () => (await shown()) === "en,Home");
    await choose("fr");
    await waitFor("the French interface", async () => (await shown()) === "fr,Accueil");
    await choose("en");
    await waitFor("the English interface again", async () => (await shown()) === "en,Home");
  });

  await check("a CSV chosen in the open dialog adds its terms and pronunciations", async () => {
    await activateProgramWindow(pid);
    await openPage(session, "Dictionary");
    await waitFor("the import block", () => clickText(session, ".settings-fold summary", "Advanced import"));
    const shown = waitForFileDialog(pid);
    await waitFor("the import button", () => clickText(session, ".settings-fold button", "Import a list"));
    await answerFileDialog(await shown, csv);
    await waitFor("the imported count", async () => (await texts(session, ".toast, [role=status]")).some((t) => t.includes("3 terms imported.")));
    const stored = await waitFor("the stored dictionary", () => readLibrary(program)?.library?.dictionaryWords?.length === 3 && readLibrary(program).library);
    expectEqual(stored.dictionaryWords, ["Dr. Okafor", "Kubernetes", "Smith, Jones & Co"], "the stored terms");
    expectEqual(stored.dictionaryAliases, { "the doctor": "Dr. Okafor", "cube nettes": "Kubernetes" }, "the stored pronunciations");
    const rows = await texts(session, ".library-row strong");
    for (const term of stored.dictionaryWords) if (!rows.includes(term)) throw new Error(`the page lists ${JSON.stringify(rows)}`);
  });

  await check("dictating a pronunciation from the list writes its term", async () => {
    const text = await dictateInto(session, field, "line", "please call the doctor tomorrow morning");
    if (!text.includes("Dr. Okafor") || /the doctor/i.test(text)) throw new Error(`the field holds ${JSON.stringify(text)}`);
  });

  await check("a quick text made on its page is written when its trigger is dictated", async () => {
    await activateProgramWindow(pid);
    await openPage(session, "Quick texts");
    await waitFor("the new-text sheet", () => clickText(session, ".page-actions button", "New quick text"));
    await waitFor("the sheet's fields", async () => (await texts(session, ".snippet-form textarea")).length === 1);
    await session.type(".snippet-form input", SIGNATURE.trigger);
    // The driver types a line break as the Return key.
    await session.type(".snippet-form textarea", SIGNATURE.content.replace("\n", "\uE006"));
    await session.click(".snippet-form button[type=submit]");
    const [snippet] = await waitFor("the stored quick text", () => readLibrary(program)?.library?.snippets?.length === 1 && readLibrary(program).library.snippets);
    expectEqual({ trigger: snippet.trigger, content: snippet.content }, SIGNATURE, "the stored quick text");
    await waitFor("its row", async () => (await texts(session, ".library-row--snippet code")).includes(SIGNATURE.trigger));

    const text = await dictateInto(session, field, "area", SIGNATURE.trigger);
    // The markers are the rich formats' business; the plain text has none.
    await field.waitForText("area", (t) => t === "Best regards,\nAlex Martin", "the quick text's plain content", 10000).catch(async () => {
      throw new Error(`the text view holds ${JSON.stringify(text)}, then ${JSON.stringify(await field.text("area"))}; the entry: ${JSON.stringify(storedHistory(program)[0])}`);
    });
  });
}

await runTests(main, async () => {
  await running?.stop();
  await field?.quit();
  program.cleanup();
});
