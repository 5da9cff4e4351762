// The dictation overlay in the real program on the headless desktop: it never
// takes the focus from the GTK field application, a drag on its chrome moves
// it and remembers the place, a press on a button drags nothing, the place
// survives a restart, and one screenshot per style is written for review.
// Usage: node overlay.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <tovrelin-field-app> <screenshot folder>
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session, check, expectEqual, failures, finish, waitFor } from "./webdriver.mjs";

const [program, driverPath, fieldAppPath, shotsDir] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), "tovrelin-overlay-"));
const env = {
  ...process.env,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `overlay${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
  MESA_SHADER_CACHE_DISABLE: "true",
};
const positionsFile = join(env.XDG_DATA_HOME, "ai.tovrelin.desktop", "Halvenor", "overlay-position.json");

const STYLES = {
  classic: [268, 54], compact: [172, 48], carte: [244, 74], barre: [248, 46], terminal: [216, 50],
  bulle: [252, 52], vague: [224, 50], pastille: [104, 60], halo: [96, 96], ligne: [248, 30],
  focus: [244, 48], minimal: [118, 42], discret: [164, 44], chrono: [188, 58], colonne: [76, 116],
};

function x11(tool, args) {
  return execFileSync(tool, args, { env, encoding: "utf8" }).trim();
}

// The GTK window with named fields; its own report is the focus oracle.
class FieldApp {
  constructor() {
    this.child = spawn(fieldAppPath, [], { env: { ...env, NO_AT_BRIDGE: "0" }, stdio: ["pipe", "pipe", "inherit"] });
    this.buffer = "";
    this.waiters = [];
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => {
      this.buffer += chunk;
      for (let end; (end = this.buffer.indexOf("\n")) >= 0; ) {
        const line = this.buffer.slice(0, end);
        this.buffer = this.buffer.slice(end + 1);
        this.waiters.shift()?.(line);
      }
    });
    this.ready = new Promise((resolve) => this.waiters.push(resolve));
  }

  request(command) {
    return new Promise((resolve) => {
      this.waiters.push((line) => resolve(JSON.parse(line)));
      this.child.stdin.write(JSON.stringify(command) + "\n");
    });
  }

  report() {
    return this.request({ op: "report" });
  }

  async focus(field) {
    return waitFor(`the field app's ${field} field focused`, async () => {
      await this.request({ op: "focus", field });
      const state = await this.report();
      if (!state.active) x11("xdotool", ["windowactivate", String(state.window)]);
      return state.active && state.focus === field ? state : null;
    });
  }

  quit() {
    this.child.kill();
  }
}

// Where the overlay's X window is and how big, found by its style's size
// among the program's visible windows titled "Tovrelin".
function overlayWindow([width, height]) {
  let ids = [];
  try {
    ids = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"]).split("\n").filter(Boolean);
  } catch {
    return null; // none visible
  }
  for (const id of ids) {
    const info = x11("xwininfo", ["-id", id]);
    const value = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
    const geometry = { id, x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
    if (geometry.width === width && geometry.height === height) return geometry;
    overlayWindow.seen = geometry;
  }
  return null;
}

function workArea() {
  const [x, y, width, height] = x11("xprop", ["-root", "_NET_WORKAREA"]).split("=")[1].split(",").map((v) => Number(v.trim()));
  return { x, y, width, height };
}

function activeWindow() {
  return Number(x11("xdotool", ["getactivewindow"]));
}

function mouse(...args) {
  x11("xdotool", args);
}

async function main() {
  mkdirSync(shotsDir, { recursive: true });
  const driver = await Driver.start(driverPath, env);
  let session = await Session.open(driver, program);
  let mainHandle = (await session.handles())[0];
  const fieldApp = new FieldApp();
  await fieldApp.ready;
  const classic = STYLES.classic;
  let overlayHandle = null;

  const switchToOverlay = async () => {
    overlayHandle = await waitFor("the overlay's page", async () => (await session.handles()).find((h) => h !== mainHandle));
    await session.switchTo(overlayHandle);
  };
  const overlayDrawn = (style) =>
    waitFor(`the overlay drawn in ${style}`, () =>
      session.run(`const root = document.getElementById("overlay");
        return root && root.dataset.style === arguments[0] && root.querySelector("[data-chrome]").children.length > 0;`, style),
    );
  // The field app stays the active window and keeps its focused field.
  const expectFocusKept = async (what, window) => {
    const state = await fieldApp.report();
    expectEqual({ active: state.active, focus: state.focus, wm: activeWindow() }, { active: true, focus: "line", wm: window }, what);
  };

  await check("showing, updating, failing and hiding the overlay leave the field app's focus where it was", async () => {
    const { window } = await fieldApp.focus("line");
    await expectFocusKept("before", window);
    expectEqual(await session.invoke("show_dictation_overlay", { style: "classic", shortcut: "Ctrl+Espace" }), { ok: true, value: null }, "show");
    const shown = await waitFor("the overlay on screen", () => overlayWindow(classic));
    await expectFocusKept("after show", window);
    const area = workArea();
    // No place is remembered yet: centred, 24 px above the work area's bottom.
    expectEqual({ x: shown.x, y: shown.y }, { x: area.x + Math.trunc((area.width - 268) / 2), y: area.y + area.height - 54 - 24 }, "default place");
    expectEqual(await session.invoke("update_dictation_overlay", { elapsed: 65, level: 0.5, listening: true }), { ok: true, value: null }, "update");
    await switchToOverlay();
    await waitFor("the timer drawn", () => session.run(`return document.getElementById("overlay").textContent.includes("Ctrl+Espace01:05");`));
    // The overlay ships its own few texts, in the webview's language.
    const listening = JSON.parse(readFileSync(new URL("../../web/src/i18n/table.json", import.meta.url), "utf8"))["overlay.status.listening"];
    const [language, title] = await session.run(`return [navigator.language, document.querySelector("#overlay .overlay__title")?.textContent];`);
    expectEqual(title, listening[/^fr/i.test(language) ? "fr" : "en"], "the overlay's title");
    await session.switchTo(mainHandle);
    await expectFocusKept("after update", window);
    expectEqual(await session.invoke("set_overlay_phase", { phase: "failed", message: "Micro débranché" }), { ok: true, value: null }, "failed");
    await expectFocusKept("after the failed phase", window);
    expectEqual(await session.invoke("hide_dictation_overlay"), { ok: true, value: null }, "hide");
    await waitFor("the overlay hidden", () => overlayWindow(classic) === null);
    await expectFocusKept("after hide", window);
  });

  await check("a page in the overlay may call none of the program's commands", async () => {
    await session.switchTo(overlayHandle);
    expectEqual(
      await session.invoke("hide_dictation_overlay"),
      { ok: false, code: "unknown", message: "Command hide_dictation_overlay not allowed by ACL" },
      "program command from the overlay",
    );
    await session.switchTo(mainHandle);
  });

  let dragged = null;
  await check("a drag on the chrome moves the overlay, keeps the focus, and saves its place", async () => {
    const { window } = await fieldApp.focus("line");
    await session.invoke("show_dictation_overlay", { style: "classic", shortcut: "Ctrl+Espace" });
    await session.switchTo(overlayHandle);
    await overlayDrawn("classic");
    await session.switchTo(mainHandle);
    const start = await waitFor("the overlay on screen", () => overlayWindow(classic));
    const grab = { x: start.x + 20, y: start.y + 27 };
    const target = { x: start.x - 300, y: start.y - 400 };
    mouse("mousemove", String(grab.x), String(grab.y));
    mouse("mousedown", "1");
    // The window manager takes the pointer once the page asked for the drag;
    // moving again until the window follows covers the time that takes.
    let nudge = 0;
    await waitFor("the window to follow the pointer", () => {
      nudge = 1 - nudge;
      mouse("mousemove", String(grab.x + (target.x - start.x) + nudge), String(grab.y + (target.y - start.y)));
      const now = overlayWindow(classic);
      return now && now.x === target.x + nudge && now.y === target.y ? now : null;
    });
    mouse("mousemove", String(grab.x + (target.x - start.x)), String(grab.y + (target.y - start.y)));
    await waitFor("the last motion", () => overlayWindow(classic)?.x === target.x);
    mouse("mouseup", "1");
    const area = workArea();
    const expected = { x: (target.x - area.x) / (area.width - 268), y: (target.y - area.y) / (area.height - 54), anchor: null };
    const saved = await waitFor("the place in the positions file", () => {
      if (!existsSync(positionsFile)) return null;
      const screens = JSON.parse(readFileSync(positionsFile, "utf8")).screens;
      const entries = Object.values(screens);
      return entries.length === 1 && entries[0].x === expected.x && entries[0].y === expected.y ? screens : null;
    });
    expectEqual(Object.values(saved)[0], expected, "saved entry");
    await expectFocusKept("after the drag", window);
    await session.invoke("hide_dictation_overlay");
    await waitFor("the overlay hidden", () => overlayWindow(classic) === null);
    await session.invoke("show_dictation_overlay", { style: "classic", shortcut: "" });
    const again = await waitFor("the overlay shown again", () => overlayWindow(classic));
    expectEqual({ x: again.x, y: again.y }, target, "shown where it was left");
    dragged = target;
  });

  await check("a press on a button and a move drag nothing; a click sends its action to the main page", async () => {
    const { window } = await fieldApp.focus("line");
    await session.call(`window.__actions = [];
      await window.__tovrelinShell.listen("overlay-action", (e) => window.__actions.push(e.payload));
      return true;`);
    await session.switchTo(overlayHandle);
    await session.run(`window.__moves = []; document.addEventListener("mousemove", (e) => window.__moves.push(e.screenX)); return true;`);
    const start = overlayWindow(classic);
    // Two 44 px buttons, 8 px apart, centred: stop's centre is 108 px in.
    const stop = { x: start.x + 108, y: start.y + 27 };
    mouse("mousemove", String(stop.x), String(stop.y));
    await waitFor("the buttons shown under the pointer", () =>
      session.run(`return getComputedStyle(document.querySelector(".overlay__actions")).visibility !== "hidden" && document.querySelector(".overlay__actions").matches(":hover");`),
    );
    mouse("mousedown", "1");
    mouse("mousemove", String(stop.x + 150), String(stop.y + 120));
    await waitFor("the page to see the motion", () => session.run(`return window.__moves.some((x) => x >= arguments[0]);`, stop.x + 150));
    expectEqual(overlayWindow(classic) && { x: overlayWindow(classic).x, y: overlayWindow(classic).y }, { x: start.x, y: start.y }, "not moved");
    mouse("mouseup", "1");
    const cancel = { x: start.x + 160, y: start.y + 27 };
    mouse("mousemove", String(cancel.x), String(cancel.y));
    mouse("click", "1");
    await session.switchTo(mainHandle);
    await waitFor("the action in the main page", async () => JSON.stringify(await session.run("return window.__actions;")) === '[{"action":"cancel"}]');
    await expectFocusKept("after the clicks", window);
    mouse("mousemove", "5", "5");
  });

  await check("the remembered place survives a restart, and the reset moves the overlay back to its default place", async () => {
    if (!dragged) throw new Error("no place was saved");
    await session.close();
    session = await Session.open(driver, program);
    mainHandle = (await session.handles())[0];
    await session.invoke("show_dictation_overlay", { style: "classic", shortcut: "" });
    const shown = await waitFor("the overlay after the restart", () => overlayWindow(classic));
    expectEqual({ x: shown.x, y: shown.y }, dragged, "place after restart");
    expectEqual(await session.invoke("reset_overlay_position"), { ok: true, value: null }, "reset");
    const area = workArea();
    const home = { x: area.x + Math.trunc((area.width - 268) / 2), y: area.y + area.height - 54 - 24 };
    const back = await waitFor("the default place", () => {
      const now = overlayWindow(classic);
      return now && now.x === home.x && now.y === home.y ? now : null;
    });
    expectEqual({ x: back.x, y: back.y }, home, "after reset");
    await switchToOverlay();
    await session.switchTo(mainHandle);
  });

  await check("one screenshot per style, at the style's size", async () => {
    for (const [style, size] of Object.entries(STYLES)) {
      expectEqual(await session.invoke("show_dictation_overlay", { style, shortcut: "Ctrl+Espace" }), { ok: true, value: null }, `show ${style}`);
      await session.invoke("update_dictation_overlay", { elapsed: 83, level: 0.6, listening: true });
      await session.switchTo(overlayHandle);
      await overlayDrawn(style);
      // Every style but pastille (bars only) draws the timer.
      if (style !== "pastille")
        await waitFor(`the ${style} timer`, () => session.run(`return document.getElementById("overlay").textContent.includes("01:23");`));
      await session.call(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;`);
      await session.switchTo(mainHandle);
      const at = await waitFor(`the ${style} window`, () => overlayWindow(size) ?? Promise.reject(new Error(JSON.stringify(overlayWindow.seen))));
      x11("import", ["-window", "root", "-crop", `${at.width}x${at.height}+${at.x}+${at.y}`, "+repage", join(shotsDir, `${style}.png`)]);
    }
    await session.invoke("set_overlay_phase", { phase: "failed", message: "" });
    await session.switchTo(overlayHandle);
    await waitFor("the failed phase drawn", () => session.run(`return document.getElementById("overlay").dataset.phase === "failed";`));
    await session.switchTo(mainHandle);
    const at = overlayWindow(STYLES.colonne);
    if (at) x11("import", ["-window", "root", "-crop", `${at.width}x${at.height}+${at.x}+${at.y}`, "+repage", join(shotsDir, "colonne-failed.png")]);
    // The failure timer hides the overlay on its own.
    await waitFor("the failure timer's hide", () => overlayWindow(STYLES.colonne) === null, 15000);
  });

  fieldApp.quit();
  await session.close().catch(() => undefined);
  driver.kill();
}

main()
  .catch((error) => {
    failures.push("setup");
    console.log(`not ok - setup\n  ${error.stack ?? error}`);
  })
  .finally(() => {
    rmSync(base, { recursive: true, force: true });
    finish();
  });
