// End to end: personal sync and teams between two real program instances
// on the stand-in, each with its own data folder, session bus and keyring
// (single instance and the vault are per session bus: the first uses the
// test desktop's, the second a private bus with its own keyring). Steps run
// one after another in the same pair, restarting only the instance a step
// kills or restarts: a term and a quick text made on one reach the other by
// "update"; both edit one quick text while the service is down and end
// alike; a push answered 500 leaves its mutation pending with a notice and
// goes out, with the same key, at the next sync; a push held when the
// program is killed is pending after the restart and stored once; the owner
// invites from the team page and a colleague joins through the link given
// to a second launch; cloud forbidden takes the member out of cloud mode
// once its team page loads (a chat dictation, which goes through the cloud,
// is then refused), and still after a start where the policy path fails; the owner's digest is shown once that day. Judged by the stand-in's
// store and request log, each instance's library.json, the page and the
// notifications asked of the desktop's server.
// Usage: node sync_teams.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <stand-in client.js>
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { Driver, Session, check, expectEqual, failures, waitFor } from "./webdriver.mjs";
import { playIntoMicrophone, readClipboard, speechFile } from "./dictation.mjs";

const [program, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const base = mkdtempSync(join(tmpdir(), "tovrelin-sync-e2e-"));
const TABLE = JSON.parse(readFileSync(new URL("../../web/src/i18n/table.json", import.meta.url), "utf8"));
const fr = (key, values = {}) => TABLE[key].fr.replace(/\{(\w+)\}/g, (_, name) => values[name] ?? `{${name}}`);

const user = { email: "sync@tovrelin.test", password: "sync password" };
const colleague = { email: "collegue@tovrelin.test", password: "colleague password" };
const WORKSPACE = { id: "ws-atelier", name: "Atelier Nord" };
const SYNC_PATH = "/api/personal-sync";
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
await standin.seed({ users: [colleague], workspaces: [{ ...WORKSPACE, members: [{ email: user.email, role: "owner" }] }] });

// The desktop's accessibility bus. A program on another session bus would
// otherwise have a bus launcher of its own started there, which takes over
// the display's accessibility address and leaves it pointing at nothing once
// that session ends, for every later test on the desktop.
function accessibilityBus() {
  const answer = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
  const found = /string "([^"]+)"/.exec(answer);
  if (!found) throw new Error(`no accessibility bus address in ${answer}`);
  return found[1];
}

// A private session bus with an unlocked keyring of its own; the second
// instance's vault and single-instance name live there.
async function privateSession(folder) {
  mkdirSync(folder, { recursive: true });
  const address = `unix:path=${join(folder, "bus")}`;
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore" });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, AT_SPI_BUS_ADDRESS: accessibilityBus(), XDG_DATA_HOME: join(folder, "keyring-data") };
  const names = () => {
    try {
      return execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], {
        env,
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      return "";
    }
  };
  await waitFor("the private bus", () => names().includes("org.freedesktop.DBus"), 10000);
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets", `--control-directory=${join(folder, "keyring")}`], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("tovrelin-test");
  await waitFor("the private keyring", () => names().includes("org.freedesktop.secrets"), 10000);
  return { address, accessibility: env.AT_SPI_BUS_ADDRESS, stop: () => [keyring, daemon].forEach((child) => child.kill("SIGTERM")) };
}

const alive = (pid) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
};

class Instance {
  constructor(name, extraEnv = {}, settings = {}) {
    this.name = name;
    const home = join(base, name);
    this.env = {
      ...process.env,
      ...standin.programEnvironment(),
      ...extraEnv,
      TOVRELIN_AUTOMATION: "1",
      TOVRELIN_TEST_INSTANCE: `sync${name}${process.pid}`,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      MESA_SHADER_CACHE_DISABLE: "true",
    };
    const store = join(this.env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor");
    mkdirSync(store, { recursive: true });
    this.libraryFile = join(store, "library.json");
    // French texts, the tour done and sync switched on: the run at sign-in
    // joins the workspace.
    writeFileSync(this.libraryFile, JSON.stringify({ library: { version: 3, settings: { interfaceLanguage: "fr", onboardingCompletedVersion: 1, personalSyncEnabled: true, ...settings } } }));
  }

  async start() {
    this.driver = await Driver.start(driverPath, this.env);
    this.session = await Session.open(this.driver, program);
  }

  pids() {
    try {
      const pid = this.driver.child.pid;
      return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      return [];
    }
  }

  // Quits the program; `signOut` also clears its vault, as the end of the run does.
  async stop({ signOut = true } = {}) {
    if (!this.driver) return;
    const pids = this.pids();
    if (signOut) await this.session?.invoke("clear_session").catch(() => undefined);
    await this.session?.close().catch(() => undefined);
    await waitFor(`${this.name} to end`, () => pids.every((pid) => !alive(pid)), 20000).catch(() => {
      for (const pid of pids) if (alive(pid)) process.kill(pid, "SIGKILL");
    });
    this.driver.kill();
    this.driver = null;
  }

  library() {
    return existsSync(this.libraryFile) ? JSON.parse(readFileSync(this.libraryFile, "utf8")).library : null;
  }

  shown(css) {
    return this.session.run("return document.querySelector(arguments[0]) !== null;", css);
  }

  // Clicks the first enabled element under `css` whose text holds `text`.
  clickText(css, text) {
    return this.session.run(
      `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]) && !e.disabled);
       if (!found) return false;
       found.click();
       return true;`,
      css,
      text,
    );
  }

  toasts() {
    return this.session.run("return [...document.querySelectorAll('.toast-text')].map((e) => e.textContent);");
  }

  openPage(title) {
    return waitFor(`${this.name}: the page ${title}`, () => this.clickText(`button.nav-item[title="${title}"]`, ""));
  }

  async signIn(who = user) {
    await waitFor(`${this.name}: the sign-in screen`, () => this.shown("#signin-title"), 30000);
    await this.session.type("input[name=email]", who.email);
    await this.session.type("input[name=password]", who.password);
    await this.session.click("button[type=submit]");
    await waitFor(`${this.name}: the program after sign-in`, () => this.shown("nav.sidebar, [aria-label='Navigation'], .app-shell"), 30000);
    if (who === user) await waitFor(`${this.name}: the workspace joined by the first sync`, () => this.library()?.personalSync?.workspaceId === WORKSPACE.id, 30000);
  }

  async signOut() {
    await this.session.click("button.account-badge");
    await waitFor(`${this.name}: the sign-out button`, () => this.clickText("button[name=sign-out]", ""));
    await waitFor(`${this.name}: the sign-in screen after sign-out`, () => this.shown("#signin-title"), 20000);
  }

  // Ends the program at once, as a crash or a power cut would.
  async kill() {
    const pids = this.pids();
    for (const pid of pids) process.kill(pid, "SIGKILL");
    await waitFor(`${this.name} to die`, () => pids.every((pid) => !alive(pid)), 10000);
    this.driver.kill();
    this.driver = null;
    this.session = null;
  }

  // A second launch of the program with `args`, as a desktop opens a link.
  launch(args) {
    return new Promise((resolve) => {
      const child = spawn(program, args, { env: { ...this.env, TOVRELIN_AUTOMATION: "0" }, stdio: "ignore" });
      const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
      child.on("exit", (code) => {
        clearTimeout(timer);
        resolve(code);
      });
    });
  }

  // The team page opens from the settings' team tab.
  async openTeam() {
    await this.session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true }));");
    await waitFor(`${this.name}: the team tab`, () => this.session.run("const b = document.getElementById('settings-tab-team'); if (!b) return false; b.click(); return true;"));
    await waitFor(`${this.name}: the team page`, () => this.clickText("section:has(#settings-anchor-team) button", fr("settings.tools.open")));
  }

  // "Mettre à jour" on the team page; resolves once its run has ended.
  async update() {
    await this.openTeam();
    const since = await lastSeq();
    await waitFor(`${this.name}: the update button`, () => this.clickText(".team-page button, button", fr("team.sync.action")), 20000);
    await waitFor(`${this.name}: the sync run's fetch`, async () => (await standin.requests(since)).some((r) => r.path === SYNC_PATH && r.method === "GET"), 20000);
    await waitFor(`${this.name}: the end of the run`, () => this.session.run("return [...document.querySelectorAll('button')].some((b) => b.textContent.includes(arguments[0]) && !b.disabled);", fr("team.sync.action")), 30000);
  }

  async addTerm(term) {
    await this.openPage(fr("nav.section.dictionary"));
    await waitFor(`${this.name}: the add button`, () => this.clickText(".how-to button.primary, .page-actions button", ""));
    await waitFor(`${this.name}: the term field`, () => this.shown(".sheet-form input"));
    await this.session.type(".sheet-form input", `${term}\uE007`);
    await waitFor(`${this.name}: the stored term`, () => this.library()?.dictionaryWords?.includes(term));
  }

  async addSnippet(trigger, content) {
    await this.openPage(fr("nav.section.quickTexts"));
    await waitFor(`${this.name}: the new-text sheet`, () => this.clickText(".page-actions button", fr("quickTexts.action.new")));
    await waitFor(`${this.name}: the sheet's fields`, () => this.shown(".snippet-form textarea"));
    await this.session.type(".snippet-form input", trigger);
    await this.session.type(".snippet-form textarea", content);
    await this.session.click(".snippet-form button[type=submit]");
    await waitFor(`${this.name}: the stored quick text`, () => this.library()?.snippets?.some((s) => s.trigger === trigger));
  }

  async editSnippet(trigger, content) {
    await this.openPage(fr("nav.section.quickTexts"));
    const label = fr("snippets.action.edit", { trigger });
    await waitFor(`${this.name}: the edit button`, () => this.session.run("const b = document.querySelector(`button[aria-label=\"${CSS.escape(arguments[0])}\"]`); if (!b) return false; b.click(); return true;", label));
    await waitFor(`${this.name}: the edit form`, () => this.shown(".library-row--editing .snippet-form textarea"));
    await this.session.type(".library-row--editing .snippet-form textarea", content);
    await this.session.click(".library-row--editing .snippet-form button[type=submit]");
    await waitFor(`${this.name}: the edited quick text`, () => this.library()?.snippets?.some((s) => s.trigger === trigger && s.content === content));
  }

  // Changes the stored settings while the program is not running.
  writeSettings(settings) {
    const stored = JSON.parse(readFileSync(this.libraryFile, "utf8"));
    stored.library.settings = { ...stored.library.settings, ...settings };
    writeFileSync(this.libraryFile, JSON.stringify(stored));
  }

  pending() {
    return this.library()?.personalSync?.pendingMutations ?? [];
  }
}

const lastSeq = async () => (await standin.requests()).at(-1)?.seq ?? 0;

// The service as an account sees it, with tokens of the test's own.
const tokens = new Map();
async function asUser(who, path, options = {}) {
  if (!tokens.has(who.email)) {
    const answer = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
      body: JSON.stringify(who),
    });
    tokens.set(who.email, JSON.parse(answer.body.toString()).access_token);
  }
  const answer = await standin.fetch(path, { ...options, headers: { ...options.headers, authorization: `Bearer ${tokens.get(who.email)}`, "content-type": "application/json" } });
  if (answer.status !== 200) throw new Error(`${path}: ${answer.status} ${answer.body.toString()}`);
  return JSON.parse(answer.body.toString());
}
const storedResources = async () => (await asUser(user, `${SYNC_PATH}?workspace_id=${WORKSPACE.id}&limit=500&offset=0`)).resources;
const meOf = async (who) => (await asUser(who, "/api/me")).memberships;
const storedSnippet = async (trigger) => (await storedResources()).find((r) => r.resource_type === "snippet" && r.payload?.trigger === trigger);

// Every notification shown on the desktop's bus, as its server is asked.
function watchNotifications() {
  let seen = "";
  const monitor = spawn("dbus-monitor", ["--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], { stdio: ["ignore", "pipe", "ignore"] });
  monitor.stdout.on("data", (chunk) => (seen += chunk.toString("utf8")));
  return {
    ready: waitFor("the notification monitor", () => seen !== "", 10000),
    count: (text) => seen.split(text).length - 1,
    stop: () => monitor.kill("SIGTERM"),
  };
}

const DIGEST_TITLE = fr("notification.teamDigest.title").split("{")[0];
const CLOUD = { asrEngine: "cloud", cloudTranscriptionConsent: true };
// The chat destination's dictation goes through the cloud; no default uses
// this combination. The second instance's shortcuts are others than the
// first's defaults, whose grabs it holds (one refused grab refuses the set).
const OWN_SHORTCUTS = { shortcut: "Maj+Ctrl+F9", copyShortcuts: ["Maj+Ctrl+F11"], scratchpadShortcuts: ["Maj+Ctrl+F12"], voiceCommandShortcuts: ["Maj+Ctrl+F8"] };
const CHAT_SHORTCUT = { stored: "Maj+Ctrl+F10", xdotool: "ctrl+shift+F10" };
let notifications = null;
let second = null;
const instances = [];
try {
  second = await privateSession(join(base, "bus-b"));
  notifications = watchNotifications();
  await notifications.ready;
  // The owner's instance takes the digest; the other starts in cloud mode.
  const a = new Instance("a", {}, { notificationCategoriesEnabled: { teamDigest: true } });
  const b = new Instance("b", { DBUS_SESSION_BUS_ADDRESS: second.address, AT_SPI_BUS_ADDRESS: second.accessibility }, { ...CLOUD, ...OWN_SHORTCUTS, dictateToSlackShortcuts: [CHAT_SHORTCUT.stored] });
  instances.push(a, b);
  await a.start();
  await b.start();
  // The desktop's keyring may hold a session another test left there.
  for (const one of instances) {
    await one.session.invoke("clear_session");
    await one.session.run("location.reload(); return true;");
    await waitFor("the page after the reload", () => one.session.run("return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';"));
  }
  await a.signIn();
  await b.signIn();

  await check("a term and a quick text made on one instance reach the other by its update", async () => {
    await a.addTerm("Kubernetes");
    await a.addSnippet("ma signature", "Bien à vous, Alex");
    await waitFor("a's pushes to go out", () => a.pending().length === 0, 20000);
    const stored = await storedResources();
    expectEqual(
      stored.filter((r) => r.payload?.term === "Kubernetes" || r.payload?.trigger === "ma signature").map((r) => r.resource_type).sort(),
      ["dictionary_alias", "snippet"],
      "the store",
    );
    await b.update();
    const library = b.library();
    expectEqual([library.dictionaryWords.includes("Kubernetes"), library.snippets.find((s) => s.trigger === "ma signature")?.content], [true, "Bien à vous, Alex"], "b's library");
    await b.openPage(fr("nav.section.quickTexts"));
    await waitFor("b's row", () => b.session.run("return [...document.querySelectorAll('.library-row--snippet code')].some((c) => c.textContent === 'ma signature');"));
  });

  await check("both edit one quick text while the service is down; after both sync they hold the same text", async () => {
    await standin.force({ path: SYNC_PATH, status: 503, body: { error: { code: "down", message: "down" } }, times: 1000 });
    await a.editSnippet("ma signature", "Version de A");
    await b.editSnippet("ma signature", "Version de B");
    await waitFor("the refused pushes", () => a.pending().length > 0 && b.pending().length > 0, 20000);
    await standin.unforce(SYNC_PATH);
    await a.update();
    await b.update();
    await a.update();
    const texts = [a, b].map((one) => one.library().snippets.find((s) => s.trigger === "ma signature")?.content);
    expectEqual(texts[0], texts[1], "both libraries");
    expectEqual(["Version de A", "Version de B"].includes(texts[0]), true, `one of the edits (${texts[0]})`);
    expectEqual((await storedSnippet("ma signature"))?.payload?.content, texts[0], "the store");
    expectEqual([a.pending(), b.pending()], [[], []], "nothing pending");
  });

  await check("a push answered 500 shows the pending notice and goes out with the same key at the next sync", async () => {
    const since = await lastSeq();
    await standin.force({ method: "POST", path: SYNC_PATH, status: 500, body: { error: { code: "fault", message: "fault" } } });
    await a.addSnippet("adresse", "12 rue des Lilas");
    const prefix = fr("account.toast.syncPending").split("{")[0];
    await waitFor("the pending notice", async () => (await a.toasts()).some((t) => t.startsWith(prefix)), 20000);
    expectEqual(a.pending().some((m) => m.resource_type === "snippet" && m.payload?.trigger === "adresse"), true, "the mutation pending in library.json");
    expectEqual(await storedSnippet("adresse"), undefined, "not in the store yet");
    await a.update();
    await waitFor("the pending list emptied", () => a.pending().length === 0, 20000);
    expectEqual((await storedSnippet("adresse"))?.payload?.content, "12 rue des Lilas", "the store");
    const pushes = (await standin.requests(since)).filter((r) => r.method === "POST" && r.path === SYNC_PATH && r.body.includes('"adresse"'));
    expectEqual(pushes.map((r) => r.status), [500, 200], "the pushes");
    expectEqual(pushes[1].headers["idempotency-key"], pushes[0].headers["idempotency-key"], "the re-sent key");
  });

  await check("killed while a push is held, then restarted: the mutation stays pending in library.json and is stored once", async () => {
    const since = await lastSeq();
    await standin.force({ method: "POST", path: SYNC_PATH, delay_ms: 6000 });
    await a.addSnippet("rappel", "Appeler Lou");
    const held = await waitFor("the held push", async () => (await standin.requests(since)).find((r) => r.method === "POST" && r.path === SYNC_PATH && r.body.includes('"rappel"')));
    // The digest of the day was shown before the crash (checked once more at the end).
    await waitFor("the owner's digest before the kill", () => notifications.count(DIGEST_TITLE) === 1, 20000);
    await a.kill();
    const pending = a.pending().filter((m) => m.resource_type === "snippet" && m.payload?.trigger === "rappel");
    expectEqual(pending.length, 1, "the mutation pending in library.json after the kill");
    await a.start();
    await waitFor("the restarted instance to push it", () => a.pending().length === 0, 30000);
    const pushes = (await standin.requests(since)).filter((r) => r.method === "POST" && r.path === SYNC_PATH && r.body.includes('"rappel"'));
    expectEqual(new Set(pushes.map((r) => r.headers["idempotency-key"])), new Set([held.headers["idempotency-key"]]), "one key for every push of it");
    const stored = (await storedResources()).filter((r) => r.resource_type === "snippet" && r.payload?.trigger === "rappel");
    expectEqual(stored.map((r) => [r.version, r.payload.content]), [[pending[0].version, "Appeler Lou"]], "stored once");
  });

  await check("an administrator invites from the team page; the other joins through the link given to a second launch", async () => {
    await b.signOut();
    await b.signIn(colleague);
    const since = await lastSeq();
    await a.openTeam();
    await waitFor("the members tab", () => a.clickText(".team-tabs [role=tab]", fr("team.category.members")), 20000);
    await waitFor("the invite button", () => a.clickText("button", fr("team.members.action.invite")), 20000);
    await a.session.type(".team-page form input[type=email]", colleague.email);
    await a.clickText(".team-page form button[type=submit]", fr("team.invite.sheet.confirm"));
    const link = await waitFor("the copied link", () => {
      const copied = readClipboard(a.env);
      return copied?.startsWith("halvenor://invite?token=") ? copied : null;
    });
    expectEqual(await b.launch([link]), 0, "the second launch's exit");
    await waitFor("the invitation on b's team page", () => b.clickText(".team-invitation button", fr("team.invitation.confirm.accept")), 30000);
    await waitFor("the accepted invitation", async () => (await standin.requests(since)).some((r) => r.method === "POST" && r.path === "/api/team-invite-accept" && r.status === 200), 20000);
    const memberships = await meOf(colleague);
    expectEqual(memberships.map((m) => [m.workspace_id, m.role]), [[WORKSPACE.id, "member"]], "the colleague's memberships");
    await waitFor("the workspace named from the account", () => b.session.run("return document.querySelector('.team-page').textContent.includes(arguments[0]);", WORKSPACE.name), 20000);
    expectEqual(await b.session.run("return document.querySelector('.team-notice')?.textContent ?? null;"), fr("team.message.joined"), "the notice once the joined workspace shows");
    // Each instance keeps its own account in its own keyring.
    const vaults = await Promise.all([a, b].map(async (one) => (await one.session.invoke("load_session")).value?.email));
    expectEqual(vaults, [user.email, colleague.email], "the vaults' accounts");
  });

  await check("cloud forbidden: once the member opens the team page, its instance leaves cloud mode and refuses a cloud dictation", async () => {
    await asUser(user, "/api/team-policies", { method: "PATCH", body: JSON.stringify({ workspace_id: WORKSPACE.id, disable_cloud_transcription: true }) });
    expectEqual([b.library().settings.asrEngine, b.library().settings.cloudTranscriptionConsent], ["cloud", true], "b before its team page");
    await b.openTeam();
    await waitFor("b out of cloud mode", () => b.library().settings.asrEngine === "local", 20000);
    expectEqual(b.library().settings.cloudTranscriptionConsent, false, "b's cloud consent");
    const since = await lastSeq();
    const refusal = fr("meetings.slack.blockedByOrganization");
    const dictations = b.library().history.length;
    // Speech on the microphone while the cloud dictation is asked for: none
    // of it may reach the service nor the history.
    const speaking = playIntoMicrophone(speechFile({ base }, "please send the report to the team before the meeting"));
    execFileSync("xdotool", ["key", CHAT_SHORTCUT.xdotool], { stdio: "ignore" });
    await waitFor("the refusal on b's page", () => b.session.run("return document.body.innerText.includes(arguments[0]);", refusal), 20000);
    await speaking;
    const cloud = (await standin.requests(since)).filter((r) => r.path === "/api/transcription-session" || r.path === "/v1/realtime" || r.path.startsWith("/hooks"));
    expectEqual(cloud, [], "cloud requests");
    expectEqual(b.library().history.length, dictations, "b's dictations");
  });

  await check("the policy path failing (503) at the next start: the last policy still applies", async () => {
    await b.stop({ signOut: false });
    // As a restored backup would bring cloud mode back.
    b.writeSettings(CLOUD);
    await standin.force({ method: "GET", path: "/api/team-policies", status: 503, body: { error: { code: "down", message: "down" } }, times: 1000 });
    const since = await lastSeq();
    await b.start();
    await waitFor("the refused policy request", async () => (await standin.requests(since)).some((r) => r.path === "/api/team-policies" && r.status === 503), 30000);
    await waitFor("b out of cloud mode again", () => b.library().settings.asrEngine === "local", 20000);
    expectEqual(b.library().settings.cloudTranscriptionConsent, false, "b's cloud consent");
    await standin.unforce("/api/team-policies");
  });

  // Shown before the kill; since the restart the owner's instance has loaded
  // its team page with the usage (and so checked the digest) and gone on.
  await check("the owner's daily digest is shown once that day, across its restart", async () => {
    expectEqual(notifications.count(DIGEST_TITLE), 1, "digests shown");
    const now = new Date();
    const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
    expectEqual(readFileSync(join(a.libraryFile, "..", "team-digest-day.txt"), "utf8").trim(), today, "the day kept by the native side");
  });
} catch (error) {
  failures.push("set-up");
  console.log(`not ok - set-up\n  ${error.stack ?? error}`);
} finally {
  for (const one of instances) await one.stop().catch(() => undefined);
  second?.stop();
  notifications?.stop();
  await standin.stop();
  try {
    rmSync(base, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  } catch (error) {
    console.log(`# could not remove ${base}: ${error.message}`);
  }
}
console.log(failures.length === 0 ? "# all passed" : `# failed: ${failures.join(", ")}`);
process.exit(failures.length === 0 ? 0 : 1);
