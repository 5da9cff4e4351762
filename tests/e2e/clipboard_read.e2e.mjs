// The page's clipboard read in the real webview: granted to our own page for
// pasting at the cursor, every other permission still refused.
// Usage: node clipboard_read.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, expectEqual, removeAfterQuit, runTests, waitFor } from "./webdriver.mjs";

const [program, driverPath] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-clipboard-"));
const instance = `clip${process.pid}`;
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: instance,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};

let driver = null;

async function main() {
  driver = await Driver.start(driverPath, env);
  const session = await Session.open(driver, program);

  await check("our page reads the clipboard after a click", async () => {
    const copied = await session.invoke("copy_text", { text: "Collé à l’endroit du curseur" });
    expectEqual(copied.ok, true, "copy_text");
    await session.run(`const b = document.createElement("button");
      b.id = "read-clipboard";
      b.textContent = "lire";
      b.addEventListener("click", () => navigator.clipboard.readText().then((t) => (window.__read = { text: t }), (e) => (window.__read = { error: String(e) })));
      document.body.append(b);
      return true;`);
    await session.click("#read-clipboard");
    const read = await waitFor("the clipboard read", () => session.run("return window.__read ?? null;"));
    expectEqual(read, { text: "Collé à l’endroit du curseur" }, "read");
  });

  await check("another permission is still refused", async () => {
    const answer = await session.call("return await Notification.requestPermission();");
    expectEqual(answer, { ok: true, value: "denied" }, "notification permission");
  });

  await session.close().catch(() => undefined);
}

await runTests(main, async () => {
  driver?.kill();
  await removeAfterQuit(base, instance);
});
