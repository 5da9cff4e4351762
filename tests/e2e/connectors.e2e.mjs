// End to end on the headless desktop, against the stand-in services: with a
// fake Node.js 24 first on PATH and the local server script in the resource
// folder, the connectors page is ready, its copy puts the client
// configuration on the clipboard, its reveal reaches the desktop's file
// manager and its editor link the scheme's handler; the chat webhook saved on
// the page makes the chat destination ready and a dictation by its shortcut
// reaches the stand-in's sink; the processing log is saved where the save
// dialog says; the purge of local data, confirmed inline then in the system
// dialog, leaves no dictated word, snippet or dictation recording on disk,
// still so after a restart.
// Usage: node connectors.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <stand-in client.js> <file manager recorder>
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath, pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor, removeAfterQuit } from "./webdriver.mjs";
import {
  FieldApp,
  SHORTCUT,
  busNameOwnerPid,
  installReferenceEngine,
  playIntoMicrophone,
  prepareProgram,
  readClipboard,
  readLibrary,
  speechFile,
  startDictation,
  startProgram,
  storedHistory,
  tap,
  waitForEngine,
  waitForQuiet,
  wholeSentence,
} from "./dictation.mjs";
import { activateProgramWindow, answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath, standinClient, fileManagerRecorder] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const SECRET_WORD = "Quaxelbrun";
const SNIPPET = "Contenu privé du texte rapide 7731";
const SENTENCE = "please send the report to the team before the meeting starts tomorrow morning";
const SLACK_SHORTCUT = { stored: "Maj+Ctrl+F10", xdotool: "ctrl+shift+F10" };
// The editor's deep-link host, from the one constant the page builds its link with.
const EDITOR_HOST = /EDITOR_DEEP_LINK_HOST = "([^"]+)"/.exec(readFileSync(fileURLToPath(new URL("../../web/src/settings/connectors.ts", import.meta.url)), "utf8"))[1];

const user = { email: "connectors@tovrelin.test", password: "connectors end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
  method: "POST",
  headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
  body: JSON.stringify(user),
});
const tokens = JSON.parse(signIn.body.toString());
const program = prepareProgram("connectors", {
  library: {
    version: 3,
    settings: {
      shortcut: SHORTCUT.stored,
      shortcutMode: "toggle",
      onboardingCompletedVersion: 1,
      interfaceLanguage: "fr",
      language: "en-US",
      asrEngine: "local",
      dictationSoundsEnabled: false,
      dictationAudioRetention: "forever",
      dictateToSlackShortcuts: [SLACK_SHORTCUT.stored],
    },
    session: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, email: user.email },
    history: [{ id: "h1", date: "2026-01-01T10:00:00.000Z", text: `Note sur ${SECRET_WORD}`, duration: 2, audioFile: "h1.wav" }],
    dictionaryWords: [SECRET_WORD],
    starredDictionaryWords: [SECRET_WORD],
    snippets: [{ id: "6c1f8a52-0b1e-4d5f-9a53-7cf0f2a0a001", trigger: "sig", content: SNIPPET }],
  },
});
program.signedIn = true;
Object.assign(program.env, standin.programEnvironment());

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
// The desktop assistant's configuration, which the reveal shows.
const assistantConfig = join(program.env.XDG_CONFIG_HOME, "Claude", "claude_desktop_config.json");
mkdirSync(dirname(assistantConfig), { recursive: true });
writeFileSync(assistantConfig, "{}\n");
// The editor's link scheme handled by a recorder of the addresses it is given.
const editorRecord = join(program.base, "editor-links.txt");
const editorRecorder = join(program.base, "editor-recorder");
writeFileSync(editorRecorder, `#!/bin/sh\nprintf '%s' "$1" > "${editorRecord}.part" && mv "${editorRecord}.part" "${editorRecord}"\n`);
chmodSync(editorRecorder, 0o755);
const scheme = "x-scheme-handler/cursor";
mkdirSync(join(program.env.XDG_DATA_HOME, "applications"), { recursive: true });
writeFileSync(
  join(program.env.XDG_DATA_HOME, "applications", "tovrelin-test-editor.desktop"),
  `[Desktop Entry]\nType=Application\nName=Test editor\nExec=${editorRecorder} %u\nMimeType=${scheme};\nNoDisplay=true\n`,
);
writeFileSync(join(program.env.XDG_CONFIG_HOME, "mimeapps.list"), `[Default Applications]\n${scheme}=tovrelin-test-editor.desktop\n`);
// What a purge must remove beside the library: a recording and the two kinds of copies.
const audioDir = join(program.storeDir, "DictationAudio");
mkdirSync(audioDir, { recursive: true });
writeFileSync(join(audioDir, "h1.wav"), Buffer.alloc(64));
writeFileSync(join(program.storeDir, "tovrelin-avant-restauration-2026-01-01-09-00-00.json"), JSON.stringify({ library: { dictionaryWords: [SECRET_WORD] } }));
writeFileSync(join(program.storeDir, "library-illisible-2026-01-01-08-00-00.json"), `{"snippets":[{"content":"${SNIPPET}"`);

// The desktop's file manager: a recorder of the calls it gets on the bus.
class FileManager {
  static async start(env, record) {
    const child = spawn(fileManagerRecorder, [record], { env, stdio: ["pipe", "pipe", "inherit"] });
    const first = await new Promise((resolve) => {
      createInterface({ input: child.stdout }).once("line", resolve);
      child.once("exit", () => resolve(null));
    });
    if (first !== "ready") throw new Error(`the file manager recorder said ${JSON.stringify(first)}`);
    return new FileManager(child, record);
  }

  constructor(child, record) {
    this.child = child;
    this.record = record;
  }

  calls() {
    if (!existsSync(this.record)) return [];
    return readFileSync(this.record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }

  end() {
    this.child.stdin.end();
  }
}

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
let fileManager = null;
// The text of the dictation sent to the sink, which the purge erases.
let dictated = null;
let field = null;

async function main() {
  expectEqual(typeof tokens.access_token, "string", "the stand-in's session");
  fileManager = await FileManager.start(program.env, join(program.base, "file-manager-calls.jsonl"));
  installReferenceEngine(program);
  field = await FieldApp.start(program.env);
  running = await startProgram(program, programPath, driverPath);
  const { session } = running;
  const pid = busNameOwnerPid(program.env, program.busName);

  await check("the connectors page is ready, copies the configuration, reveals the assistant's file and opens the editor's link", async () => {
    await openSettingsTab(session, "connectors");
    const status = await session.invoke("connector_status");
    expectEqual(status.value, { nodePath: join(bin, "node"), serverPath: serverScript, claudeConfigPath: assistantConfig }, "the connector status");
    const config = await waitFor(
      "the client configuration",
      () => run(session, "return document.querySelector('.mcp-config')?.textContent ?? null;"),
      30000,
    ).catch(async (error) => {
      console.log(`# the page: ${await run(session, "return document.querySelector('.settings-main')?.textContent ?? document.body.textContent;")}`);
      throw error;
    });
    const entry = { args: [serverScript], command: join(bin, "node") };
    expectEqual(JSON.parse(config), { mcpServers: { tovrelin: entry } }, "the configuration");
    await clickButton(session, "Copier la configuration");
    await waitFor("the configuration on the clipboard", () => readClipboard(program.env) === config);
    await waitFor("the copy feedback", () => run(session, "return document.body.textContent.includes('Configuration copiée');"));

    await clickButton(session, "Ouvrir Claude Desktop");
    const [call] = await waitFor("the file manager's call", () => fileManager.calls().length > 0 && fileManager.calls());
    expectEqual([call.method, call.uris], ["ShowItems", [pathToFileURL(assistantConfig).href]], "the file manager's call");

    await clickButton(session, "Ajouter à Cursor");
    const link = new URL(await waitFor("the editor's link at its handler", () => existsSync(editorRecord) && readFileSync(editorRecord, "utf8")));
    expectEqual([link.protocol, link.host, link.pathname, link.searchParams.get("name")], ["cursor:", EDITOR_HOST, "/mcp/install", "tovrelin"], "the editor's link");
    expectEqual(JSON.parse(Buffer.from(link.searchParams.get("config"), "base64").toString("utf8")), entry, "the link's configuration");
  });

  await check("the webhook saved on the page makes the chat destination ready, and a dictation by its shortcut reaches the sink", async () => {
    const pill = () => run(session, "return document.querySelector('.destination-row[data-destination=slack] .settings-status-pill')?.textContent ?? null;");
    await waitFor("the chat destination to be configured", async () => (await pill())?.includes("À configurer"));
    const hook = `${standin.info.webhook_base}T0001/B0001/e2e`;
    await session.type("section[aria-labelledby=settings-anchor-slack] input[type=password]", hook);
    await clickButton(session, "Enregistrer le webhook");
    await waitFor("the chat destination ready", async () => (await pill())?.endsWith("Prêt"));
    // Never shown back.
    expectEqual(await run(session, "return document.querySelector('section[aria-labelledby=settings-anchor-slack] input').value;"), "", "the field after saving");

    await waitForEngine(session);
    const since = (await standin.requests()).at(-1)?.seq ?? 0;
    await field.focus("line");
    await field.set("line", "");
    await startDictation(session, "toggle", SLACK_SHORTCUT.xdotool);
    const heardAt = await session.run("return performance.now();");
    await playIntoMicrophone(speechFile(program, SENTENCE));
    await waitForQuiet(session, heardAt);
    tap(SHORTCUT.xdotool);
    const [posted] = await waitFor(
      "the post to the sink",
      async () => {
        const found = (await standin.requests(since)).filter((r) => r.path === "/services/T0001/B0001/e2e" && r.method === "POST");
        return found.length > 0 && found;
      },
      90000,
    );
    expectEqual(posted.status, 200, "the sink's answer");
    const text = JSON.parse(posted.body).text;
    if (!wholeSentence(SENTENCE, text)) throw new Error(`posted ${posted.body}`);
    dictated = text;
    expectEqual(await field.text("line"), "", "the field");
    // Kept in the history with its recording, for the purge below.
    await waitFor("the entry's recording", () => {
      const file = storedHistory(program).find((e) => e.text === text)?.audioFile;
      return file && existsSync(join(audioDir, file));
    }, 30000);
  });

  await check("the processing log is saved where the save dialog says", async () => {
    await openSettingsTab(session, "privacy");
    await activateProgramWindow(pid);
    const shown = waitForFileDialog(pid);
    await clickButton(session, "Journal de traitement");
    const target = join(program.base, "usage-export.json");
    await answerFileDialog(await shown, target);
    const text = await waitFor("the saved log", () => existsSync(target) && readFileSync(target, "utf8"));
    const saved = JSON.parse(text);
    expectEqual(Object.keys(saved), ["installationId", "events"], "the log's keys");
    expectEqual(Array.isArray(saved.events), true, "the log's events");
    // The id the product journal keeps with its installation event.
    const journal = JSON.parse(readFileSync(join(program.storeDir, "usage-events.json"), "utf8")).usage;
    const installation = journal.events.find((e) => e.kind === "installation");
    if (!installation || !journal.installationId) throw new Error(`no installation in the journal: ${JSON.stringify(journal)}`);
    expectEqual(saved.installationId, journal.installationId, "the log's installation id");
    expectEqual(saved.events.find((e) => e.kind === "installation")?.id, installation.id, "the log's installation event");
    expectEqual(text, JSON.stringify(saved, null, 2), "the log's layout");
  });

  await check("the purge leaves no dictated word, snippet or recording on disk", async () => {
    await openSettingsTab(session, "privacy");
    await clickButton(session, "Effacer les données locales");
    await clickButton(session, "Tout effacer");
    await activateProgramWindow(pid).catch(() => undefined);
    await waitFor("the system confirmation", () => activeWindowOf(pid), 30000);
    execFileSync("xdotool", ["key", "Return"], { stdio: "ignore" });
    await waitFor("the purge's end", () => run(session, "return document.body.textContent.includes('Données locales effacées.');"), 30000);
    const stored = readLibrary(program).library;
    expectEqual([stored.history, stored.dictionaryWords, stored.starredDictionaryWords, stored.snippets], [[], [], [], []], "the stored lists");
    expectEqual(readdirSync(audioDir), [], "the dictation recordings");
    const erased = [SECRET_WORD, SNIPPET, ...(dictated ? [dictated] : [])];
    const leaks = storeTexts().filter((text) => erased.some((word) => text.includes(word)));
    expectEqual(leaks.length, 0, "store files holding erased data");
    const library = readFileSync(program.libraryFile, "utf8");
    if (erased.some((word) => library.includes(word))) throw new Error("library.json still holds a dictated word");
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
  fileManager?.end();
  await field?.quit();
  await standin.stop();
  rmSync(serverScript, { force: true });
  if (madeMcpDir) rmSync(mcpDir, { recursive: true, force: true });
  await removeAfterQuit(program.base, program.env.TOVRELIN_TEST_INSTANCE);
});
