// End to end: the stand-in as scripts/run starts it (the reference engine,
// English, no --publish) serves every quality the settings offer; each one
// installs from the local engine section with its download's progress seen,
// and the section then reports that quality installed.
// Usage: node engine_qualities.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js>
import { join } from "node:path";
import { writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { TEST_KEY_SEED, events, prepareProgram, startProgram, tools } from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const QUALITIES = ["fast", "balanced", "accurate"];

const program = prepareProgram("qualities", { settings: { interfaceLanguage: "en", language: "en-US", asrEngine: "local" }, signedIn: true });
writeFileSync(join(program.base, "key.seed"), `${TEST_KEY_SEED}\n`, { mode: 0o600 });

let standin = null;
let running = null;

async function main() {
  const { engine, model } = tools();
  // scripts/run's options, with the manifests signed by the key this test
  // program trusts instead of the development key.
  standin = await Standin.start({
    args: ["--engine", engine, "--engine-model", model, "--locale", "en", "--user", "dev@tovrelin.test:tovrelin-dev", "--manifest-key", join(program.base, "key.seed")],
  });
  Object.assign(program.env, standin.programEnvironment());
  running = await startProgram(program, programPath, driverPath, ["whisper-install-progress"]);
  const { session } = running;
  const text = (css) => session.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);
  const click = async (css) => {
    const clicked = await session.run("const e = document.querySelector(arguments[0]); if (!e || e.disabled) return false; e.click(); return true;", css);
    if (!clicked) throw new Error(`${css} is missing or disabled`);
  };

  await waitFor("the application shell", () => session.run("return document.querySelector('button[aria-keyshortcuts=\"Control+,\"]') !== null;"), 60000);
  await waitFor("the library's interface language", () => session.run("return document.documentElement.lang === 'en';"), 30000);
  await click('button[aria-keyshortcuts="Control+,"]');
  await waitFor("the settings' tabs", () => session.run("return document.querySelector('#settings-tab-advanced') !== null;"), 30000);
  await click("#settings-tab-advanced");
  await waitFor("the local engine section", async () => (await text(".whisper-manager [role=status]")) === "No verified Whisper model is installed.", 30000);
  const offered = await session.run("return [...document.querySelectorAll('select[name=whisper-quality] option')].map((o) => o.value);");
  expectEqual(offered, QUALITIES, "the qualities offered");

  for (const quality of QUALITIES) {
    await check(`the ${quality} quality installs with its progress shown`, async () => {
      const before = (await events(session, "whisper-install-progress")).length;
      // React hears the choice through the element's own value setter.
      await session.run(
        `const select = document.querySelector("select[name=whisper-quality]");
         Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[0]);
         select.dispatchEvent(new Event("change", { bubbles: true }));
         return true;`,
        quality,
      );
      await waitFor("the choice taken", () => session.run("return document.querySelector('select[name=whisper-quality]').value === arguments[0];", quality));
      await click(".whisper-manager .setting-actions button.primary");
      const status = await waitFor(`the ${quality} engine ready`, async () => {
        const answer = await session.invoke("whisper_model_status");
        return answer.ok && answer.value.state === "ready" && answer.value.variant === quality && !(await session.run("return document.querySelector('.whisper-manager .setting-actions button.primary').disabled;")) ? answer.value : null;
      }, 120000);
      expectEqual(status.variant, quality, "the installed variant");
      const progress = (await events(session, "whisper-install-progress")).slice(before);
      if (progress.length < 1) throw new Error("no progress event during the download");
      expectEqual(progress.some((e) => e.payload?.artifact === "model" && e.payload.receivedBytes === e.payload.totalBytes), true, "the model's download reported complete");
      expectEqual(await text(".whisper-error"), null, "no failure shown");
      expectEqual(await text(".whisper-manager [role=status]"), "Local Whisper is installed and verified.", "the status line");
      console.log(`# ${quality}: ${progress.length} progress events`);
    });
  }
}

await runTests(main, async () => {
  await running?.stop();
  await standin?.stop();
  program.cleanup();
});
