// End to end on the headless desktop: the page registers the dictation
// shortcut kept in the stored settings (in its French spelling), and that
// combination pressed through XTest reaches the press machine and, from it,
// the dictation controller. Only the first request is timing-proof: the
// release of a tap is told from a hold by when the page hears it.
// Usage: node triggers.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, runTests, waitFor } from "./webdriver.mjs";

const [program, driverPath] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-triggers-"));
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `triggers${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
  // The web process may still fill the shader cache after the program quit.
  MESA_SHADER_CACHE_DISABLE: "true",
};

// A combination no default setting uses, in the mode that runs the press machine.
const COMBINATION = "ctrl+shift+F9";
const store = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor");
mkdirSync(store, { recursive: true });
writeFileSync(
  join(store, "library.json"),
  JSON.stringify({ library: { version: 3, settings: { shortcut: "Maj+Ctrl+F9", shortcutMode: "holdOrDoubleTap", onboardingCompletedVersion: 1 } } }),
);

let driver = null;

async function main() {
  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);
  const requests = () => session.run("return window.__tovrelinTriggerRequests;");

  await check("the stored shortcut, pressed through XTest, reaches the press machine", async () => {
    if (!Array.isArray(await requests())) throw new Error("the page does not record the triggers' requests");
    // Tap until the registration is in place: each tap waits out the double-tap
    // window, so every delivered tap is a fresh first press.
    const seen = await waitFor(
      "a request from the shortcut",
      async () => {
        execFileSync("xdotool", ["key", COMBINATION], { env });
        await new Promise((r) => setTimeout(r, 600));
        const list = await requests();
        return list.length > 0 ? list : null;
      },
      30000,
    );
    // The tap's press starts a push-to-talk dictation; its release discards
    // it (a cancel, or a discard request while the start is still on its
    // way), unless the machine was slow enough to count it as a hold (a stop
    // request during the start, or the toggle that stops it after).
    const RELEASED = ["cancelDictation", "requestDiscard", "requestStop", "toggleDictation"];
    if (seen[0] !== "toggleDictation") throw new Error(`requests: ${JSON.stringify(seen)}`);
    if (seen.length > 1 && !RELEASED.includes(seen[1])) throw new Error(`requests: ${JSON.stringify(seen)}`);
  });

  await session.close().catch(() => undefined);
  // The program quits with its session; its caches are written until then.
  await waitFor("the program to quit", () => !ownsBusName(`ai.tovrelin.desktop.${env.TOVRELIN_TEST_INSTANCE}`));
}

function ownsBusName(name) {
  const answer = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", `string:${name}`], { env, encoding: "utf8" });
  return /boolean true/.test(answer);
}

await runTests(main, () => {
  driver?.kill();
  rmSync(base, { recursive: true, force: true });
});
