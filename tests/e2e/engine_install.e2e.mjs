// End to end: the local speech engine installed from its settings section in
// the real program, against the stand-in services. A tampered model is
// refused with its message; a download cut in the middle shows its progress
// and its failure, the next press resumes it with a Range request, and the
// engine it installs is verified, runs, and makes the home page ready to
// dictate.
// Usage: node engine_install.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js> <fake engine>
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { TEST_KEY_SEED, prepareProgram, startProgram } from "./dictation.mjs";

const [programPath, driverPath, standinClient, fakeEngine] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const MODEL_BYTES = 24 * 1024 * 1024;
// The download's pace: a cut at half the model comes after about 1.5 s.
const PACE = { bytes_per_second: 8 * 1024 * 1024 };

// Dictation on the local engine alone, so that the readiness hangs on it;
// the section's language is French.
const program = prepareProgram("engine", { settings: { interfaceLanguage: "fr", language: "fr-FR", asrEngine: "local" }, signedIn: true });
writeFileSync(join(program.base, "key.seed"), `${TEST_KEY_SEED}\n`, { mode: 0o600 });
// A model the fake engine reads as one answer, padded with comment lines so
// that its download takes long enough to be watched.
const directives = "text le moteur installé répond\n";
const padding = "#".repeat(1023) + "\n";
const modelText = directives + padding.repeat(Math.floor((MODEL_BYTES - directives.length) / padding.length));
writeFileSync(join(program.base, "model.txt"), modelText);
const modelSize = Buffer.byteLength(modelText);

let standin = null;
let running = null;

async function main() {
  standin = await Standin.start({
    args: ["--manifest-key", join(program.base, "key.seed"), "--engine", fakeEngine, "--engine-model", join(program.base, "model.txt"),
      "--model-id", "fake-fr", "--locale", "fr", "--publish", "fast,balanced"],
  });
  // The stand-in is the program's web service: the page learns its address
  // from the native side, and installs from it.
  Object.assign(program.env, standin.programEnvironment());
  running = await startProgram(program, programPath, driverPath, []);
  const { session } = running;

  const click = async (css) => {
    const clicked = await session.run("const e = document.querySelector(arguments[0]); if (!e || e.disabled) return false; e.click(); return true;", css);
    if (!clicked) throw new Error(`${css} is missing or disabled`);
  };
  const text = (css) => session.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);
  const progress = () => session.run("const p = document.querySelector('progress.whisper-progress'); return p ? { value: p.value, max: p.max, label: p.getAttribute('aria-label') } : null;");
  // The home page's dictate button (on its cover or its dashboard), the
  // reason it gives when it cannot start, and the model's status chip.
  const readiness = () => session.run(`const button = document.querySelector('.home-cover-record, .home-dictate');
    if (!button) return null;
    const reason = document.querySelector('#home-cover-reason')?.textContent ?? button.title ?? '';
    return { canStart: !button.disabled, reason, model: document.querySelector('.home-system [data-state]')?.dataset.state ?? null };`);
  const primary = ".whisper-manager .setting-actions button.primary";
  const installed = () => readdirSync(program.engineDir, { withFileTypes: true }).filter((e) => e.name !== "downloads").map((e) => e.name);

  await waitFor("the application shell", () => session.run("return document.querySelector('button[aria-keyshortcuts=\"Control+,\"]') !== null;"), 60000);
  // The page speaks the browser's language until the library is read.
  await waitFor("the library's interface language", () => session.run("return document.documentElement.lang === 'fr';"), 30000);

  await check("before any installation the home page asks for a local model", async () => {
    const shown = await waitFor("the readiness without a model", async () => {
      const r = await readiness();
      return r && r.model === "blocking" ? r : null;
    }, 30000);
    expectEqual(shown, { canStart: false, reason: "Installez un modèle local pour dicter.", model: "blocking" }, "the home page");
  });

  await click('button[aria-keyshortcuts="Control+,"]');
  // The section lives in the settings' advanced tab.
  await waitFor("the settings' tabs", () => session.run("return document.querySelector('#settings-tab-advanced') !== null;"), 30000);
  await click("#settings-tab-advanced");
  await waitFor("the local engine section", async () => (await text(".whisper-manager [role=status]")) === "Aucun modèle Whisper vérifié n’est installé.", 30000);

  await check("a tampered model is refused with its message and nothing is installed", async () => {
    await standin.force({ path: "/engine/model", wrong_byte_at: 4096 });
    await click(primary);
    const alert = await waitFor("the refusal", () => text(".whisper-error"), 60000);
    expectEqual(alert, "Le fichier Whisper téléchargé ne correspond pas au manifeste signé.", "the section's alert");
    const status = await session.invoke("whisper_model_status");
    expectEqual(status.value.state, "missing", "the status after the refusal");
    expectEqual(existsSync(program.engineDir) ? installed() : [], [], "the engine folder besides its downloads");
  });

  // The bar's readings, each one kept when its value changed.
  const watched = [];
  const watch = async (until) => {
    await waitFor("the end of the download", async () => {
      const bar = await progress();
      if (bar && watched.at(-1)?.value !== bar.value) watched.push(bar);
      return until();
    }, 120000);
  };

  await check("a cut download shows its progress, then asks to start again", async () => {
    await standin.force({ path: "/engine/model", ...PACE, cut_after_bytes: Math.floor(modelSize / 2) });
    await click(primary);
    await watch(async () => (await text(".whisper-error")) === "Le téléchargement Whisper a été interrompu. Relancez-le pour le reprendre.");
    const model = watched.filter((b) => b.label.startsWith("Modèle"));
    if (model.length < 3) throw new Error(`the model's bar moved only ${model.length} times: ${JSON.stringify(watched)}`);
    expectEqual(model.every((b, i) => i === 0 || b.value > model[i - 1].value), true, "the bar only moves forward");
    expectEqual(model.every((b) => b.max === modelSize), true, "the bar's total is the signed size");
    console.log(`# the model's bar moved ${model.length} times before the cut`);
  });

  await check("the next press resumes with one Range request and installs a verified engine", async () => {
    const since = (await standin.requests()).at(-1)?.seq ?? 0;
    watched.length = 0;
    await standin.force({ path: "/engine/model", ...PACE });
    await click(primary);
    await watch(async () => (await text(".whisper-manager [role=status]")) === "Whisper local est installé et vérifié.");
    const resumed = (await standin.requests(since)).filter((r) => r.path.startsWith("/engine/"));
    expectEqual(resumed.map((r) => r.path), ["/engine/model"], "the artifact requests");
    if (!/^bytes=\d+-$/.test(resumed[0].headers.range ?? "")) throw new Error(`no Range: ${JSON.stringify(resumed[0].headers)}`);
    const from = Number(resumed[0].headers.range.slice(6, -1));
    if (!(from > 0 && watched.length > 0 && watched[0].value > from)) throw new Error(`resumed from ${from}, first bar ${JSON.stringify(watched[0])}`);
    console.log(`# resumed from byte ${from} of ${modelSize}`);
    expectEqual(await text(primary), "Réinstaller ou changer de modèle", "the primary button");
    expectEqual(await progress(), null, "the bar after the installation");
  });

  await check("the installed engine passes the check, pre-warms and transcribes a file", async () => {
    const status = await session.invoke("whisper_model_status");
    expectEqual(status.value, { state: "ready", variant: "balanced", modelId: "fake-fr", message: "Whisper local est installé et vérifié." }, "the status");
    const prewarm = await session.invoke("prewarm_whisper_model");
    expectEqual(prewarm.ok, true, `pre-warming: ${JSON.stringify(prewarm)}`);
    // One second of a tone, so that the file is not all silence.
    const wav = join(program.base, "tone.wav");
    execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ar", "16000", "-ac", "1", wav]);
    const transcript = await session.invoke("transcribe_audio_file", { path: wav, jobId: "e2e-engine" });
    expectEqual(transcript.ok ? transcript.value.trim() : JSON.stringify(transcript), "le moteur installé répond", "the engine's transcript");
  });

  await check("the home page is then ready to dictate on the local engine", async () => {
    await click('button[aria-keyshortcuts="Control+1"]');
    const shown = await waitFor("the readiness with the model", async () => {
      const r = await readiness();
      return r && r.model === "ready" && r.canStart ? r : null;
    }, 30000);
    expectEqual(shown, { canStart: true, reason: "", model: "ready" }, "the home page");
  });
}

await runTests(main, async () => {
  await running?.stop();
  await standin?.stop();
  program.cleanup();
});
