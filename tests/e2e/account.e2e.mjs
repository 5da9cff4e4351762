// End to end: signing in to the real program against the stand-in services,
// one check per flow: password, e-mailed link and recovery link delivered by
// a second launch, single sign-on through the system browser (a recorder
// registered as the https handler), renewal on an expired access token, a
// revoked refresh token, a renewal the service cannot answer, the backup
// through the file dialogs, and a scan of the program's folders for tokens.
// Usage: node account.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <stand-in client.js>
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { Driver, Session, check, expectEqual, failures, waitFor } from "./webdriver.mjs";

const [program, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const base = mkdtempSync(join(tmpdir(), "tovrelin-account-e2e-"));
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const user = { email: "newcomer@tovrelin.test", password: "first password" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
const home = { data: join(base, "data"), config: join(base, "config"), cache: join(base, "cache") };
const env = {
  ...process.env,
  ...standin.programEnvironment(),
  NODE_EXTRA_CA_CERTS: standin.info.ca_file,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `account${process.pid}`,
  XDG_DATA_HOME: home.data,
  XDG_CONFIG_HOME: home.config,
  XDG_CACHE_HOME: home.cache,
};

// The system browser for https: follows the stand-in's identity-provider page
// to its halvenor: callback and opens that the way a desktop does, with a
// second launch of the program. It notes each address it was given.
function installBrowserRecorder() {
  const seen = join(base, "browser-seen.txt");
  const script = join(base, "browser-recorder.mjs");
  writeFileSync(
    script,
    `import { appendFileSync } from "node:fs";
     import { execFileSync, spawn } from "node:child_process";
     const url = process.argv[2];
     appendFileSync(${JSON.stringify(seen)}, url + "\\n");
     const answer = await fetch(url, { redirect: "manual" });
     const next = answer.headers.get("location");
     appendFileSync(${JSON.stringify(seen)}, "-> " + next + "\\n");
     if (next && next.startsWith("halvenor:"))
       spawn(${JSON.stringify(program)}, [next], { env: { ...process.env, TOVRELIN_AUTOMATION: "0" }, stdio: "ignore", detached: true }).unref();
    `,
  );
  const launcher = join(base, "browser-recorder");
  writeFileSync(launcher, `#!/bin/sh\nexec ${JSON.stringify(process.execPath)} ${JSON.stringify(script)} "$1"\n`);
  chmodSync(launcher, 0o755);
  mkdirSync(join(home.data, "applications"), { recursive: true });
  writeFileSync(
    join(home.data, "applications", "tovrelin-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${launcher} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  );
  mkdirSync(home.config, { recursive: true });
  writeFileSync(join(home.config, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=tovrelin-test-browser.desktop\nx-scheme-handler/http=tovrelin-test-browser.desktop\n");
  return () => (existsSync(seen) ? readFileSync(seen, "utf8") : "");
}

function runProgram(args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env: { ...env, TOVRELIN_AUTOMATION: "0" }, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

// The program runs as the driver's child: ends it and waits until it is gone.
function programPids() {
  try {
    return readFileSync(`/proc/${driver.child.pid}/task/${driver.child.pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}
const alive = (pid) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
};

// Answers the GTK file chooser the way a user does: the save dialog's name
// field takes a whole path, the open dialog's location entry (Ctrl+L) too.
const answeredDialogs = new Set();
async function answerFileDialog(path, kind) {
  const dialog = await waitFor("the file dialog to take the focus", () => {
    const active = xdotool(["getactivewindow"]);
    // A file chooser, told by its role: an untitled dialog bears the program's name, as the main window does.
    if (active === "" || answeredDialogs.has(active)) return null;
    return /GtkFileChooserDialog/.test(xprop(["-id", active, "WM_WINDOW_ROLE"])) ? active : null;
  }, 20000);
  answeredDialogs.add(dialog);
  const gone = () => !xdotool(["search", "--onlyvisible", "--name", "."]).split("\n").includes(dialog);
  // A chooser still filling its list may drop the first keys: type again
  // until it closes.
  for (let attempt = 0; attempt < 4 && !gone(); attempt++) {
    xdotool(["windowactivate", "--sync", dialog]);
    // The location entry may open with the last folder in it.
    if (kind === "open") xdotool(["key", "--clearmodifiers", "ctrl+l"]);
    xdotool(["key", "--clearmodifiers", "ctrl+a"]);
    xdotool(["type", "--delay", "15", path]);
    xdotool(["key", "--clearmodifiers", "Return"]);
    await waitFor("the file dialog to close", gone, 5000).catch(() => undefined);
  }
  if (!gone()) throw new Error(`the file dialog did not take ${path}`);
}

function xprop(args) {
  try {
    return execFileSync("xprop", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

function xdotool(args) {
  try {
    return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return "";
  }
}

let driver = null;
let session = null;
// The stand-in of the second start, on other ports.
let secondStandin = null;

async function restart() {
  const pids = programPids();
  await session.close().catch(() => undefined);
  await waitFor("the program to end", () => pids.every((pid) => !alive(pid)), 20000).catch(() => {
    for (const pid of pids) if (alive(pid)) process.kill(pid, "SIGKILL");
  });
  session = await Session.open(driver, program);
}

async function find(css) {
  const found = await driver.request("POST", `/session/${session.id}/element`, { using: "css selector", value: css });
  return found[ELEMENT];
}
async function typeInto(css, text) {
  const id = await waitFor(`the field ${css}`, () => find(css));
  await driver.request("POST", `/session/${session.id}/element/${id}/clear`, {}).catch(() => undefined);
  await driver.request("POST", `/session/${session.id}/element/${id}/value`, { text });
}
async function click(css) {
  const id = await waitFor(`the control ${css}`, async () => {
    const candidate = await find(css);
    const enabled = await driver.request("GET", `/session/${session.id}/element/${candidate}/enabled`);
    return enabled ? candidate : null;
  });
  await driver.request("POST", `/session/${session.id}/element/${id}/click`, {}).catch((error) => {
    throw new Error(`clicking ${css}: ${error.message}`);
  });
}
const shown = (css) => session.run("return document.querySelector(arguments[0]) !== null;", css);
const text = (css) => session.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);
const onSignIn = () => shown("#signin-title");
const inProgram = () => shown("nav.sidebar, [aria-label='Navigation'], .app-shell, .onboarding-flow");
// A new account gets the welcome tour: its primary button always goes on.
const passTour = () =>
  waitFor("the end of the welcome tour", async () => {
    if (!(await shown(".onboarding-flow"))) return true;
    await session.run("document.querySelector('.onboarding-flow button[name=onboarding-continue]')?.click();");
    return false;
  });
const vaultSession = async () => {
  const answer = await session.invoke("load_session");
  if (!answer.ok) throw new Error(`load_session: ${answer.message}`);
  return answer.value;
};

async function signInWithPassword(email, password) {
  await waitFor("the sign-in screen", onSignIn, 30000);
  await typeInto("input[name=email]", email);
  await typeInto("input[name=password]", password);
  await click("button[type=submit]");
  await waitFor("the program after sign-in", inProgram, 30000);
}

async function signOut() {
  await passTour();
  await click("button.account-badge");
  await click("button[name=sign-out]");
  await waitFor("the sign-in screen after sign-out", onSignIn, 20000);
}

async function lastLink(type) {
  return waitFor(`a ${type} link in the mailbox`, async () => (await standin.sentLinks()).filter((l) => l.type === type).at(-1)?.link);
}

const recorded = installBrowserRecorder();
const issuedTokens = new Set();
async function noteTokens() {
  for (const r of await standin.requests()) {
    const bearer = /^Bearer (\S+)$/.exec(r.headers.authorization ?? "");
    if (bearer) issuedTokens.add(bearer[1]);
    const refresh = /"refresh_token":"([^"]+)"/.exec(r.body ?? "");
    if (refresh) issuedTokens.add(refresh[1]);
  }
  const stored = await vaultSession().catch(() => null);
  if (stored) {
    issuedTokens.add(stored.accessToken);
    if (stored.refreshToken) issuedTokens.add(stored.refreshToken);
  }
}

try {
  driver = await Driver.start(driverPath, env);
  session = await Session.open(driver, program);
  // The keyring is the desktop's: a session another test left there would
  // open the program signed in.
  await session.invoke("clear_session");
  await session.run("location.reload(); return true;");
  await waitFor("the page after the reload", () => session.run("return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';"));

  await check("a new user signs in with a password and lands in the program; sign-out clears the vault", async () => {
    await signInWithPassword(user.email, user.password);
    const stored = await vaultSession();
    expectEqual([stored.email, typeof stored.accessToken, typeof stored.refreshToken], [user.email, "string", "string"], "vault session");
    await noteTokens();
    await signOut();
    expectEqual(await vaultSession(), null, "vault after sign-out");
  });

  await check("a magic link from the mailbox, opened by a second launch, signs in; the same link again is refused", async () => {
    await typeInto("input[name=email]", user.email);
    await click("button[name=magic]");
    const link = await lastLink("magiclink");
    const second = await runProgram([link]);
    expectEqual(second.code, 0, "second launch exit");
    await waitFor("the program after the link", inProgram, 30000);
    expectEqual((await vaultSession()).email, user.email, "vault e-mail");
    await noteTokens();
    await signOut();
    await runProgram([link]);
    await waitFor("the refused-link banner", () => shown("[data-testid=link-refused]"), 20000);
    expectEqual(await vaultSession(), null, "no session from a used link");
  });

  await check("a recovery link opens the new-password screen; the new password then signs in", async () => {
    await click("[data-testid=link-refused] button");
    await typeInto("input[name=email]", user.email);
    await click("button[name=forgot]");
    const link = await lastLink("recovery");
    expectEqual(/type=recovery/.test(link), true, "recovery link");
    await runProgram([link]);
    await waitFor("the new-password screen", () => shown("input[name=new-password]"), 30000);
    user.password = "second password";
    await typeInto("input[name=new-password]", user.password);
    await typeInto("input[name=confirm-password]", user.password);
    await click("button[name=save-password]");
    await waitFor("the program after saving", inProgram, 20000);
    await noteTokens();
    await signOut();
    await signInWithPassword(user.email, user.password);
    await noteTokens();
    await signOut();
  });

  await check("single sign-on hands off to the system browser, whose redirect signs in", async () => {
    await standin.seed({ sso_domains: ["corp.test"] });
    await typeInto("input[name=email]", "Boss@Corp.test");
    await typeInto("input[name=password]", "irrelevant password");
    await click("button[type=submit]");
    await waitFor("the SSO-required error", async () => /authentification unique|single sign-on/i.test((await text(".signin-alert")) ?? ""), 20000);
    expectEqual(await session.run("return document.querySelector('input[name=password]').value;"), "", "password cleared");
    await click("button[name=sso]");
    await waitFor("the program after SSO", inProgram, 40000);
    const browser = recorded();
    expectEqual(/\/sso\/authorize\?flow=/.test(browser) && /-> halvenor:\/\/auth\/callback\?code=/.test(browser), true, `browser saw: ${browser}`);
    expectEqual((await vaultSession()).email, "sso@corp.test", "SSO session");
    await noteTokens();
    await signOut();
  });

  await check("an expired access token is renewed once (rotated) and the request retried", async () => {
    const start = (await standin.requests()).at(-1)?.seq ?? 0;
    await signInWithPassword(user.email, user.password);
    const before = await vaultSession();
    // The account request that follows the sign-in, before the clock moves.
    await waitFor("the first account request", async () => (await standin.requests(start)).some((r) => r.path === "/api/me" && r.status === 200));
    const since = (await standin.requests()).at(-1)?.seq ?? 0;
    await standin.advanceClock(3600 * 2);
    await restart();
    await waitFor("the program after the restart", inProgram, 30000);
    const seen = await waitFor("the retried account request", async () => {
      const requests = await standin.requests(since);
      const renewal = requests.findIndex((r) => r.path === "/auth/v1/token" && r.query.grant_type === "refresh_token");
      return renewal >= 0 && requests.slice(renewal).some((r) => r.path === "/api/me" && r.status === 200) ? requests : null;
    }, 30000);
    const refreshes = seen.filter((r) => r.method === "POST" && r.path === "/auth/v1/token" && r.query.grant_type === "refresh_token");
    expectEqual(refreshes.length, 1, `one renewal in ${JSON.stringify(seen.map((r) => [r.method, r.path, r.query.grant_type, r.status, (r.headers.authorization ?? "").slice(-6)]))}`);
    const me = seen.filter((r) => r.method === "GET" && r.path === "/api/me");
    expectEqual(me.map((r) => r.status), [401, 200], "account request statuses");
    const after = await waitFor("the rotated session in the vault", async () => {
      const current = await vaultSession();
      return current && current.refreshToken !== before.refreshToken ? current : null;
    });
    expectEqual(me[1].headers.authorization, `Bearer ${after.accessToken}`, "retried with the new token");
    await noteTokens();
  });

  await check("a renewal the service cannot answer (503) keeps the session", async () => {
    await standin.force({ listener: "auth", method: "POST", path: "/auth/v1/token", status: 503, body: { msg: "down" }, times: 5 });
    await standin.advanceClock(3600 * 2);
    await restart();
    await waitFor("the program after the restart", inProgram, 30000);
    await waitFor("the refused renewal", async () => (await standin.requests()).some((r) => r.path === "/auth/v1/token" && r.status === 503), 30000);
    expectEqual((await vaultSession())?.email, user.email, "session kept");
    expectEqual(await onSignIn(), false, "still signed in");
  });

  await check("a revoked refresh token signs the user out", async () => {
    await standin.reset();
    await standin.seed({ users: [{ email: user.email, password: user.password }] });
    await restart();
    // The stand-in forgot every token: signing in again gives a fresh pair.
    if (!(await onSignIn())) await waitFor("sign-out by the unknown token", onSignIn, 30000);
    await signInWithPassword(user.email, user.password);
    await noteTokens();
    await standin.revokeSessions(user.email);
    await standin.advanceClock(3600 * 2);
    await restart();
    await waitFor("the sign-in screen after the refused renewal", onSignIn, 30000);
    expectEqual(await vaultSession(), null, "vault cleared");
  });

  await check("a backup exported then restored through the file dialogs gives back the same library; a foreign file is refused", async () => {
    await signInWithPassword(user.email, user.password);
    await passTour();
    await click("button.account-badge");
    await waitFor("the backup card", () => shown("button[name=backup-export]"));
    const libraryFile = join(home.data, "ai.tovrelin.desktop", "Halvenor", "library.json");
    const stored = () => JSON.parse(readFileSync(libraryFile, "utf8")).library;
    const exported = await waitFor("the library file", () => (existsSync(libraryFile) ? stored() : null));
    const backupPath = join(base, "exports", "sauvegarde.json");
    mkdirSync(join(base, "exports"), { recursive: true });

    await click("button[name=backup-export]");
    await answerFileDialog(backupPath, "save");
    await waitFor("the exported file", () => existsSync(backupPath), 20000);
    expectEqual(Object.keys(JSON.parse(readFileSync(backupPath, "utf8"))), ["exportedAt", "library", "preferences", "version"], "backup keys");
    expectEqual(readFileSync(backupPath, "utf8").includes("refresh"), false, "no token words in the backup");

    // A change after the export, which the restore takes back.
    await click("button[data-theme-option=light]");
    await waitFor("the changed theme in the file", () => stored().settings.theme === "light");
    await click("button[name=backup-import]");
    await answerFileDialog(backupPath, "open");
    // The confirmation sits in the page's top layer, which the driver's
    // hit test does not reach: pressed from the page once it is shown.
    await waitFor("the confirmation", () => session.run("return document.querySelector('dialog.sheet[open] button[name=confirm-restore]') !== null;"));
    await session.run("document.querySelector('dialog.sheet[open] button[name=confirm-restore]').click(); return true;");
    await waitFor("the restored theme", () => stored().settings.theme === exported.settings.theme, 20000);
    // The question closes only after the restored library is written; while
    // it is open the page behind it takes no click.
    await waitFor("the confirmation closed", () => session.run("return document.querySelector('dialog.sheet[open]') === null;"));
    expectEqual(stored(), exported, "library after the restore");
    const safety = readdirSync(join(home.data, "ai.tovrelin.desktop", "Halvenor")).filter((n) => n.startsWith("tovrelin-avant-restauration-"));
    expectEqual(safety.length, 1, "one safety copy");

    const foreign = join(base, "exports", "notes.json");
    writeFileSync(foreign, JSON.stringify({ hello: "world" }));
    const before = await text("[data-testid=backup-message]");
    await click("button[name=backup-import]");
    await answerFileDialog(foreign, "open");
    const corrupted = JSON.parse(readFileSync(new URL("../../web/src/i18n/table.json", import.meta.url), "utf8"))["error.backup.corrupted"];
    const refusal = await waitFor("the refusal", async () => {
      const shownText = await text("[data-testid=backup-message]");
      return shownText !== before && shownText;
    }, 20000);
    expectEqual([corrupted.fr, corrupted.en].includes(refusal) ? "refused" : refusal, "refused", "refusal");
    expectEqual(await shown("button[name=confirm-restore]:not([disabled])") && (await session.run("return document.querySelector('dialog.sheet[open]') !== null;")), false, "no confirmation");
    expectEqual(stored(), exported, "library untouched");
  });

  await check("no access or refresh token is in any file of the program's folders", async () => {
    await noteTokens();
    const tokens = [...issuedTokens].filter((t) => t.length >= 16);
    if (tokens.length < 4) throw new Error(`only ${tokens.length} tokens noted`);
    const found = [];
    const walk = (folder) => {
      for (const name of readdirSync(folder)) {
        const path = join(folder, name);
        const info = statSync(path, { throwIfNoEntry: false });
        if (!info) continue;
        if (info.isDirectory()) walk(path);
        else if (info.isFile()) {
          const bytes = readFileSync(path).toString("latin1");
          for (const token of tokens) if (bytes.includes(token)) found.push(`${path}: ${token.slice(0, 6)}…`);
        }
      }
    };
    for (const folder of Object.values(home)) if (existsSync(folder)) walk(folder);
    expectEqual(found, [], "files holding a token");
  });

  await check("a second start with the same data folder and a new stand-in on other ports signs in", async () => {
    const storedAuth = JSON.parse(readFileSync(join(home.data, "ai.tovrelin.desktop", "Halvenor", "library.json"), "utf8")).library.settings.supabaseUrl;
    if (!storedAuth?.startsWith(standin.info.auth_origin)) throw new Error(`the library keeps the sign-in address ${storedAuth}`);
    await session.invoke("clear_session").catch(() => undefined);
    const pids = programPids();
    await session.close().catch(() => undefined);
    await waitFor("the program to end", () => pids.every((pid) => !alive(pid)), 20000);
    driver.kill();
    driver = null;
    secondStandin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
    if (secondStandin.info.auth_origin === standin.info.auth_origin) throw new Error("the second stand-in took the first one's address");
    driver = await Driver.start(driverPath, { ...env, ...secondStandin.programEnvironment(), NODE_EXTRA_CA_CERTS: secondStandin.info.ca_file });
    session = await Session.open(driver, program);
    await signInWithPassword(user.email, user.password);
    expectEqual((await vaultSession()).email, user.email, "vault e-mail");
  });

  await session.invoke("clear_session").catch(() => undefined);
  await session.close().catch(() => undefined);
} catch (error) {
  failures.push("set-up");
  console.log(`not ok - set-up\n  ${error.stack ?? error}`);
} finally {
  const pids = driver ? programPids() : [];
  for (const pid of pids) if (alive(pid)) process.kill(pid, "SIGTERM");
  driver?.kill();
  await standin.stop();
  await secondStandin?.stop();
  try {
    rmSync(base, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  } catch (error) {
    console.log(`# could not remove ${base}: ${error.message}`);
  }
}
console.log(failures.length === 0 ? "# all passed" : `# failed: ${failures.join(", ")}`);
process.exit(failures.length === 0 ? 0 : 1);
