// End to end: an update of a user's own installation in a temporary prefix.
// The program runs from <prefix>/bin/tovrelin (a link into
// lib/tovrelin/1.3.0); the stand-in offers 1.4.0, a package of that same
// folder with a marker file, signed with its run key. The window band's
// button asks, the test answers the webview's question, the button shows the
// progress, and the program restarts into the swapped folder, which then
// removes the old one.
// Usage: node update.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <stand-in client.js>
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { busNameOwnerPid, prepareProgram, startProgram } from "./dictation.mjs";

const [programPath, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);

// The installation as `cmake --install` lays it out, with the test program.
const prefix = mkdtempSync(join(tmpdir(), "tovrelin-update-prefix-"));
const oldFolder = join(prefix, "lib/tovrelin/1.3.0");
const newFolder = join(prefix, "lib/tovrelin/1.4.0");
mkdirSync(oldFolder, { recursive: true });
mkdirSync(join(prefix, "bin"));
cpSync(programPath, join(oldFolder, "tovrelin"));
for (const beside of ["tovrelin-diarize", "resources"]) {
  const built = join(dirname(programPath), beside);
  if (existsSync(built)) cpSync(built, join(oldFolder, beside), { recursive: true });
}
symlinkSync("../lib/tovrelin/1.3.0/tovrelin", join(prefix, "bin/tovrelin"));

const standin = await Standin.start({ args: ["--update-program", oldFolder, "--update-version", "1.4.0"] });
const program = prepareProgram("update", { signedIn: true });
Object.assign(program.env, standin.programEnvironment());
let running = null;
let restartedPid = null;

function alertText(session) {
  return session.driver.request("GET", `/session/${session.id}/alert/text`).catch(() => null);
}

async function main() {
  running = await startProgram(program, join(prefix, "bin/tovrelin"), driverPath, []);
  const { session } = running;
  const pid = busNameOwnerPid(program.env, program.busName);
  expectEqual(readlinkSync(`/proc/${pid}/exe`), join(oldFolder, "tovrelin"), "the program runs from its version folder");

  await check("the window band's button asks before it installs 1.4.0", async () => {
    await waitFor("the update button", () => session.run("const b = document.querySelector('.window-band .band-button'); return !!b && !b.disabled;"));
    await session.click(".window-band .band-button");
    const question = await waitFor("the webview's question", () => alertText(session), 30000);
    if (!question.includes("1.4.0")) throw new Error(`the question names no version: ${question}`);
    await session.driver.request("POST", `/session/${session.id}/alert/accept`, {});
  });

  await check("the button shows the progress and the program restarts into the new folder", async () => {
    // The label while the package arrives and is unpacked; the session ends
    // with the restart, so whatever it last showed is what was seen.
    const seen = new Set();
    let toast = null;
    await waitFor(
      "the restart into the new folder",
      async () => {
        const label = await session.run("return document.querySelector('.window-band .band-button')?.textContent ?? '';").catch(() => null);
        if (label) seen.add(label);
        toast = (await session.run("return document.querySelector('.toast .toast-text')?.textContent ?? null;").catch(() => null)) ?? toast;
        let exe = null;
        try {
          exe = readlinkSync(`/proc/${pid}/exe`);
        } catch {
          // Between two images.
        }
        return exe === join(newFolder, "tovrelin");
      },
      120000,
    ).catch((error) => {
      // What the page showed tells a failed download or install from a restart that never came.
      throw new Error(`${error.message}; labels seen: ${[...seen].join(" | ") || "none"}; last toast: ${toast ?? "none"}`);
    });
    restartedPid = pid;
    if (![...seen].some((label) => /Téléchargement|Downloading|Installation|Installing/.test(label)))
      throw new Error(`no progress shown: ${[...seen].join(" | ")}`);
    expectEqual(readlinkSync(join(prefix, "bin/tovrelin")), "../lib/tovrelin/1.4.0/tovrelin", "the link names the new version");
    expectEqual(readFileSync(join(newFolder, "update-marker"), "utf8"), "1.4.0\n", "the package's marker");
    await waitFor("the old version's removal by the new one", () => !existsSync(oldFolder), 60000);
    const fetched = (await standin.requests()).filter((r) => r.path === "/updates/tovrelin-1.4.0-linux.tar.gz");
    expectEqual(fetched.length, 1, "one download of the package");
  });
}

await runTests(main, async () => {
  if (restartedPid !== null) {
    try {
      process.kill(restartedPid, "SIGTERM");
    } catch {
      // Gone already.
    }
    await waitFor("the restarted program to end", () => !existsSync(`/proc/${restartedPid}`), 30000).catch(() => process.kill(restartedPid, "SIGKILL"));
  }
  await running?.stop();
  await standin.stop();
  program.cleanup();
  rmSync(prefix, { recursive: true, force: true });
});
