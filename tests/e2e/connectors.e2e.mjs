// End to end on the headless desktop: with a fake Node.js 24 first on PATH
// and the local server script in the resource folder, the connectors page is
// ready and its copy puts the client configuration on the clipboard; the
// purge of local data, confirmed inline then in the system dialog, leaves no
// dictated word, snippet or dictation recording on disk, still so after a
// restart.
// Usage: node connectors.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { check, expectEqual, runTests, waitFor, removeAfterQuit } from "./webdriver.mjs";
import { busNameOwnerPid, prepareProgram, readClipboard, readLibrary, startProgram } from "./dictation.mjs";
import { activateProgramWindow } from "./dialogs.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const SECRET_WORD = "Quaxelbrun";
const SNIPPET = "Contenu privé du texte rapide 7731";
const program = prepareProgram("connectors", {
  signedIn: true,
  library: {
    version: 3,
    settings: { onboardingCompletedVersion: 1, interfaceLanguage: "fr", dictationAudioRetention: "forever" },
    history: [{ id: "h1", date: "2026-01-01T10:00:00.000Z", text: `Note sur ${SECRET_WORD}`, duration: 2, audioFile: "h1.wav" }],
    dictionaryWords: [SECRET_WORD],
    starredDictionaryWords: [SECRET_WORD],
    snippets: [{ id: "6c1f8a52-0b1e-4d5f-9a53-7cf0f2a0a001", trigger: "sig", content: SNIPPET }],
  },
});

// A runtime that only says its version, first on PATH.
const bin = join(program.base, "bin");
mkdirSync(bin);
writeFileSync(join(bin, "node"), "#!/bin/sh\necho v24.1.0\n");
chmodSync(join(bin, "node"), 0o755);
program.env.PATH = `${bin}:${process.env.PATH}`;
// The server script exists only for this test, in the resources the program ships with.
const mcpDir = join(dirname(programPath), "resources", "mcp");
const serverScript = join(mcpDir, "server.ts");
const madeMcpDir = !existsSync(mcpDir);
mkdirSync(mcpDir, { recursive: true });
writeFileSync(serverScript, "export {};\n");
mkdirSync(join(program.env.XDG_CONFIG_HOME, "Claude"), { recursive: true });
// What a purge must remove beside the library: a recording and the two kinds of copies.
const audioDir = join(program.storeDir, "DictationAudio");
mkdirSync(audioDir, { recursive: true });
writeFileSync(join(audioDir, "h1.wav"), Buffer.alloc(64));
writeFileSync(join(program.storeDir, "tovrelin-avant-restauration-2026-01-01-09-00-00.json"), JSON.stringify({ library: { dictionaryWords: [SECRET_WORD] } }));
writeFileSync(join(program.storeDir, "library-illisible-2026-01-01-08-00-00.json"), `{"snippets":[{"content":"${SNIPPET}"`);

const run = (session, script, ...args) => session.run(script, ...args);
const clickButton = (session, text) =>
  waitFor(`the button “${text}”`, () =>
    run(
      session,
      `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === arguments[0]);
       if (!b || b.disabled) return false;
       b.click();
       return true;`,
      text,
    ),
  );

async function openSettingsTab(session, tab) {
  await waitFor("the application frame", () => run(session, "return document.querySelector('.app-shell') !== null;"), 30000);
  await run(session, "window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true }));");
  await waitFor(`the ${tab} tab`, () => run(session, "const b = document.getElementById(arguments[0]); if (!b) return false; b.click(); return true;", `settings-tab-${tab}`));
}

function activeWindowOf(pid) {
  try {
    const id = execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
    const properties = execFileSync("xprop", ["-id", id, "_NET_WM_PID", "_NET_WM_WINDOW_TYPE"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(properties)?.[1]) === pid && /_NET_WM_WINDOW_TYPE_DIALOG/.test(properties) ? id : null;
  } catch {
    return null;
  }
}

// The contents of every file in the store folder but the library itself.
const storeTexts = () =>
  readdirSync(program.storeDir, { recursive: true })
    .map((name) => join(program.storeDir, String(name)))
    .filter((path) => !path.endsWith("library.json") && lstatSync(path).isFile())
    .map((path) => readFileSync(path, "latin1"));

let running = null;

async function main() {
  running = await startProgram(program, programPath, driverPath, []);
  const { session } = running;

  await check("the connectors page finds the runtime and the script, and copies the configuration", async () => {
    await openSettingsTab(session, "connectors");
    const status = await session.invoke("connector_status");
    expectEqual(status.value, { nodePath: join(bin, "node"), serverPath: serverScript, claudeConfigPath: join(program.env.XDG_CONFIG_HOME, "Claude", "claude_desktop_config.json") }, "the connector status");
    const config = await waitFor(
      "the client configuration",
      () => run(session, "return document.querySelector('.mcp-config')?.textContent ?? null;"),
      30000,
    ).catch(async (error) => {
      console.log(`# the page: ${await run(session, "return document.querySelector('.settings-main')?.textContent ?? document.body.textContent;")}`);
      throw error;
    });
    expectEqual(JSON.parse(config), { mcpServers: { tovrelin: { args: [serverScript], command: join(bin, "node") } } }, "the configuration");
    await clickButton(session, "Copier la configuration");
    await waitFor("the configuration on the clipboard", () => readClipboard(program.env) === config);
    await waitFor("the copy feedback", () => run(session, "return document.body.textContent.includes('Configuration copiée');"));
    const reveal = await run(session, "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Ouvrir Claude Desktop')?.disabled;");
    expectEqual(reveal, false, "the reveal button disabled");
  });

  await check("the purge leaves no dictated word, snippet or recording on disk", async () => {
    await openSettingsTab(session, "privacy");
    await clickButton(session, "Effacer les données locales");
    await clickButton(session, "Tout effacer");
    const pid = busNameOwnerPid(program.env, program.busName);
    await activateProgramWindow(pid).catch(() => undefined);
    await waitFor("the system confirmation", () => activeWindowOf(pid), 30000);
    execFileSync("xdotool", ["key", "Return"], { stdio: "ignore" });
    await waitFor("the purge's end", () => run(session, "return document.body.textContent.includes('Données locales effacées.');"), 30000);
    const stored = readLibrary(program).library;
    expectEqual([stored.history, stored.dictionaryWords, stored.starredDictionaryWords, stored.snippets], [[], [], [], []], "the stored lists");
    expectEqual(readdirSync(audioDir), [], "the dictation recordings");
    const leaks = storeTexts().filter((text) => text.includes(SECRET_WORD) || text.includes(SNIPPET));
    expectEqual(leaks.length, 0, "store files holding erased data");
    if (readFileSync(program.libraryFile, "utf8").includes(SECRET_WORD)) throw new Error("library.json still holds the dictated word");
  });

  await running.stop();
  running = await startProgram(program, programPath, driverPath, []);

  await check("after a restart nothing comes back", async () => {
    // Signed out by the stop; the loaded library shows the sign-in screen.
    await waitFor("the library loaded", () => run(running.session, "return document.querySelector('.screen--signin, .app-shell') !== null;"), 30000);
    const text = readFileSync(program.libraryFile, "utf8");
    if (text.includes(SECRET_WORD) || text.includes(SNIPPET)) throw new Error("library.json holds erased data again");
    expectEqual(readdirSync(audioDir), [], "the dictation recordings");
  });
}

runTests(main, async () => {
  if (running) await running.stop();
  rmSync(serverScript, { force: true });
  if (madeMcpDir) rmSync(mcpDir, { recursive: true, force: true });
  await removeAfterQuit(program.base, program.env.TOVRELIN_TEST_INSTANCE);
});
