// End to end on the headless desktop: what a newcomer sees first, in the real
// window, dark in French and then light in English. Each screen is judged by
// the page's own layout (boxes, computed styles, the icons' drawn size, text
// that runs together), never by pixels; a screenshot of each is written to
// the folder given, for review. Also: the settings tiles' pictograms, the
// home cards' padding and result box, the insights readings, the file
// screen's single title and its dialog's title, the toolkit's widgets in the
// page's theme, the overlay mapped only once its page has loaded, and the
// window shown again from the tray inside the screen.
// Usage: node looks.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver> <screenshot folder>
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { TrayHost, busNameOwnerPid, prepareProgram, readLibrary, startProgram, writeLibrary } from "./dictation.mjs";
import { cancelFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath, shotsDir] = process.argv.slice(2);
mkdirSync(shotsDir, { recursive: true });
const TABLE = JSON.parse(readFileSync(new URL("../../web/src/i18n/table.json", import.meta.url), "utf8"));

const day = (n) => new Date(Date.now() - n * 86400000).toISOString();
const history = [0, 0, 1, 2, 3].map((n, i) => ({
  id: `entry-${i}`,
  date: day(n),
  text: `Dictée numéro ${i + 1} envoyée à l’équipe avant la réunion de demain matin`,
  duration: 6,
  targetApplication: "Mousepad",
}));
const program = prepareProgram("looks", { signedIn: true, settings: { theme: "dark", interfaceLanguage: "fr" } });
// The dictations the home cards and the insights show.
writeLibrary(program, { library: { ...readLibrary(program).library, history } });
let running = null;
let tray = null;

function x11(tool, args) {
  return execFileSync(tool, args, { env: program.env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
}

// The whole screen, for what lies outside the page (a popup, a dialog, the
// overlay, the window's place).
function screenshot(name) {
  x11("import", ["-window", "root", join(shotsDir, `${name}.png`)]);
}

// The page as WebKit draws it now: the screen may lag behind on a busy machine.
async function pageShot(session, name) {
  const png = await session.driver.request("GET", `/session/${session.id}/screenshot`);
  writeFileSync(join(shotsDir, `${name}.png`), Buffer.from(png, "base64"));
}

// Where the window manager put the main window (the big one of the two
// titled "Tovrelin"), with the root window's size; null while unmapped.
function mainWindowPlace() {
  const root = /Width: (\d+)[^]*Height: (\d+)/.exec(x11("xwininfo", ["-root"]));
  let ids = [];
  try {
    ids = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"]).split("\n").filter(Boolean);
  } catch {
    return null;
  }
  for (const id of ids) {
    const info = x11("xwininfo", ["-id", id]);
    const [x, y, width, height] = ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"].map((field) =>
      Number(new RegExp(`${field}: +(-?\\d+)`).exec(info)[1]),
    );
    if (width > 600) return { x, y, width, height, screenWidth: Number(root[1]), screenHeight: Number(root[2]) };
  }
  return null;
}

// Clicks the first element matching `selector` (whose text holds `text`) from
// the page; false when there is none yet.
function click(session, selector, text = null) {
  return session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => !arguments[1] || e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text,
  );
}

// Two frames after the last change, so that a screenshot shows it drawn.
const settled = (session) => session.call("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");

// The page-side judge of a screen, run in the page: for every visible card
// under `root`, its inner padding, whether a block touches its border, and
// each pair of neighbouring elements whose texts run together on one line.
const JUDGE = `
  const root = document.querySelector(arguments[0]);
  if (!root) return null;
  const visible = (e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
  const textOf = (e) => (e.textContent ?? "").trim();
  const cards = [...root.querySelectorAll(".content-card")].filter(visible).map((card) => {
    const style = getComputedStyle(card);
    const box = card.getBoundingClientRect();
    const blocks = [...card.querySelectorAll("button, h2, p, ul, textarea, select")].filter(visible);
    const touching = blocks.filter((b) => {
      const r = b.getBoundingClientRect();
      return r.left - box.left < 8 || box.right - r.right < 8 || r.top - box.top < 8 || box.bottom - r.bottom < 8;
    });
    return {
      name: card.className,
      // Lists of rows keep a thin padding above and below their rows.
      padding: Math.min(parseFloat(style.paddingLeft), parseFloat(style.paddingRight)),
      touching: touching.map((b) => b.tagName + ":" + textOf(b).slice(0, 30)),
    };
  });
  // Neighbours on one line with no space between them read as one word.
  const together = [];
  for (const parent of root.querySelectorAll("*")) {
    const kids = [...parent.childNodes];
    for (let i = 1; i < kids.length; i++) {
      const [a, b] = [kids[i - 1], kids[i]];
      if (a.nodeType !== 1 || b.nodeType !== 1 || !visible(a) || !visible(b) || !textOf(a) || !textOf(b)) continue;
      const [ra, rb] = [a.getBoundingClientRect(), b.getBoundingClientRect()];
      const sameLine = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > Math.min(ra.height, rb.height) / 2;
      if (sameLine && rb.left - ra.right < 2 && rb.left >= ra.left) together.push(textOf(a).slice(-20) + "|" + textOf(b).slice(0, 20));
    }
  }
  return { cards, together };`;

async function judge(session, root, what) {
  const found = await waitFor(`the ${what}`, () => session.run(JUDGE, root));
  const thin = found.cards.filter((c) => c.padding < 12 || c.touching.length > 0);
  const faults = [];
  if (found.together.length > 0) faults.push(`texts run together ${JSON.stringify(found.together)}`);
  if (thin.length > 0) faults.push(`cards without inner space ${JSON.stringify(thin)}`);
  if (faults.length > 0) throw new Error(`${what}: ${faults.join("; ")}`);
  return found;
}

// Leaves the home's result card for the dashboard, when it shows.
async function back(session, t) {
  await waitFor("the home page", () => session.run("return document.querySelector('.home') !== null;"));
  await click(session, ".home-transcript .settings-actions button.secondary", t("home.transcript.back"));
  await waitFor("the dashboard", () => session.run("return document.querySelector('.home-transcript') === null;"));
}

const nav = (session, keys) => waitFor(`the page of ${keys}`, () => click(session, `button.nav-item[aria-keyshortcuts="${keys}"]`));

// One pass over the screens in a theme and a language.
async function pass(session, pid, theme, language, first) {
  const t = (key) => TABLE[key][language];
  const tag = `${theme}-${language}`;

  await check(`${tag}: the page and the toolkit's widgets take the theme and the language`, async () => {
    await nav(session, "Control+1");
    await waitFor("the sidebar's language list", () => session.run("return document.querySelector('.language-select select') !== null;"));
    await session.click(`.language-select option[value="${language}"]`);
    await waitFor("the theme switch", () => click(session, `[data-theme-option="${theme}"]`));
    await waitFor(`the page in ${tag}`, () =>
      session.run("return document.documentElement.dataset.theme === arguments[0] && document.documentElement.lang === arguments[1];", theme, language),
    );
    // WebKit reads the toolkit's dark preference, which also draws the
    // drop-down lists' popups, into the page's prefers-color-scheme.
    await waitFor("the toolkit's widgets in the theme", () =>
      session.run("return matchMedia('(prefers-color-scheme: dark)').matches === (arguments[0] === 'dark');", theme),
    );
    // The language list opened by a real click, for the screenshot.
    const at = await session.run(
      `const r = document.querySelector('.language-select select').getBoundingClientRect();
       return [Math.round(window.screenX + r.left + r.width / 2), Math.round(window.screenY + r.top + r.height / 2)];`,
    );
    const windows = () => {
      try {
        return x11("xdotool", ["search", "--onlyvisible", "--pid", String(pid), ""])
          .split("\n")
          .filter(Boolean).length;
      } catch {
        return 0;
      }
    };
    const before = windows();
    x11("xdotool", ["mousemove", String(at[0]), String(at[1]), "click", "1"]);
    // The list opens in a popup window of the program's own.
    await waitFor("the language list's popup", () => windows() > before);
    screenshot(`${tag}-dropdown`);
    x11("xdotool", ["key", "Escape"]);
    await waitFor("the popup closed", () => windows() === before);
  });

  await check(`${tag}: home cards have their inner space and the result box fills its card`, async () => {
    await nav(session, "Control+1");
    // The last result shown comes back with the page; the dashboard is under it.
    await back(session, t);
    await judge(session, ".home", "home page");
    await pageShot(session, `${tag}-home`);
    await waitFor("a recent row's edit button", () => click(session, ".home-recent-row .icon-button"));
    const box = await waitFor("the result box", () =>
      session.run(`const card = document.querySelector('.home-transcript'); const area = card?.querySelector('textarea');
        if (!area) return null;
        const style = getComputedStyle(card);
        return { area: area.getBoundingClientRect().width, inner: card.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) };`),
    );
    if (box.area < box.inner - 1) throw new Error(`the result box is ${box.area} px wide in a card of ${box.inner}`);
    await judge(session, ".home", "home page with its result");
    await pageShot(session, `${tag}-home-result`);
    await back(session, t);
  });

  await check(`${tag}: the insights readings keep label, figure and hint apart`, async () => {
    await nav(session, "Control+1");
    await back(session, t);
    await waitFor("the home's “see all”", () => click(session, ".home-recent .home-panel-head button"));
    await waitFor("the insights tab", () => click(session, "#activity-tab-insights"));
    const found = await judge(session, ".insights", "insights");
    if (found.cards.length < 4) throw new Error(`only ${found.cards.length} insights cards`);
    await pageShot(session, `${tag}-insights`);
  });

  await check(`${tag}: every settings tab draws its pictogram`, async () => {
    await nav(session, "Control+,");
    const tiles = await waitFor("the settings tiles", () =>
      session.run(`const tiles = [...document.querySelectorAll('.settings-tab-tile')];
        if (tiles.length < 8) return null;
        return tiles.map((tile) => {
          const box = tile.getBoundingClientRect();
          const svg = tile.querySelector('svg');
          const drawn = svg ? [...svg.querySelectorAll('path, circle, rect')].map((s) => s.getBBox()).filter((b) => b.width > 0 || b.height > 0).length : 0;
          const icon = svg?.getBoundingClientRect();
          return { category: tile.dataset.category, side: box.width, icon: icon ? Math.round(icon.width) : 0, drawn, colour: getComputedStyle(svg ?? tile).color };
        });`),
    );
    const blank = tiles.filter((tile) => tile.drawn === 0 || tile.icon < tile.side / 2);
    if (blank.length > 0) throw new Error(`tiles without a pictogram: ${JSON.stringify(blank)}`);
    expectEqual([...new Set(tiles.map((tile) => tile.side))].sort(), [24, 44], "the tiles' sides");
    await judge(session, ".settings-main", "settings");
    await pageShot(session, `${tag}-settings`);
  });

  await check(`${tag}: the file screen names itself and its formats once, and titles its dialog`, async () => {
    await nav(session, "Control+2");
    await waitFor("the file transcription page", () => click(session, ".page-actions button", t("nav.section.transcribeFile")));
    const page = await waitFor("the file screen", () =>
      session.run(
        `if (!document.querySelector('.file-transcription')) return null;
        const main = document.querySelector('.page');
        const title = arguments[0];
        return {
          titles: [...main.querySelectorAll('h1, h2, h3')].filter((h) => h.textContent.trim() === title).length,
          formats: main.textContent.split('MP3').length - 1,
        };`,
        t("nav.section.transcribeFile"),
      ),
    );
    expectEqual(page, { titles: 1, formats: 1 }, "the title and the format list on the file screen");
    await judge(session, ".page", "file screen");
    await pageShot(session, `${tag}-file`);
    const shown = waitForFileDialog(pid);
    await click(session, ".file-transcription .empty-state button.primary");
    const dialog = await shown;
    expectEqual(/WM_NAME\([^)]*\) = "(.*)"/.exec(x11("xprop", ["-id", dialog, "WM_NAME"]))?.[1], t("file.dialog.pickTitle"), "the dialog's title");
    screenshot(`${tag}-file-dialog`);
    await cancelFileDialog(dialog);
  });

  await check(`${tag}: the overlay is mapped once its page has loaded`, async () => {
    // Whether the overlay's window is on screen (the main window shares its
    // title; the overlay is the small one).
    const overlayShown = () => {
      let ids = [];
      try {
        ids = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"]).split("\n").filter(Boolean);
      } catch {
        return null;
      }
      for (const id of ids) {
        const geometry = /Geometry: (\d+)x(\d+)/.exec(x11("xdotool", ["getwindowgeometry", id]));
        if (geometry && Number(geometry[1]) < 600) return { id, at: Date.now() };
      }
      return null;
    };
    const asked = session.invoke("show_dictation_overlay", { style: "classic", shortcut: "Alt+Espace" });
    const seen = await waitFor("the overlay on screen", overlayShown, 60000);
    expectEqual(await asked, { ok: true, value: null }, "show");
    const mainHandle = (await session.handles())[0];
    const overlayHandle = await waitFor("the overlay's page", async () => (await session.handles()).find((h) => h !== mainHandle));
    await session.switchTo(overlayHandle);
    try {
      const loaded = await session.run("return performance.timeOrigin + performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;");
      // A window made for this show is mapped only after its page loaded.
      if (first && seen.at < loaded) throw new Error(`the overlay was on screen ${Math.round(loaded - seen.at)} ms before its page had loaded`);
      await waitFor("the overlay drawn", () => session.run("return document.querySelector('#overlay [data-chrome]')?.children.length > 0;"));
      await settled(session);
    } finally {
      await session.switchTo(mainHandle);
    }
    screenshot(`${tag}-overlay`);
    expectEqual(await session.invoke("hide_dictation_overlay"), { ok: true, value: null }, "hide");
    await waitFor("the overlay hidden", () => overlayShown() === null);
  });
}

async function main() {
  tray = new TrayHost(program.env);
  await tray.line("ready");
  running = await startProgram(program, programPath, driverPath, []);
  const { session } = running;
  const pid = busNameOwnerPid(program.env, program.busName);
  await waitFor("the home page", () => session.run("return document.querySelector('.home') !== null;"), 60000);

  await pass(session, pid, "dark", "fr", true);

  await check("the window put away comes back from the tray where it was, whole on the screen", async () => {
    const maximized = async () => (await session.invoke("plugin:window|is_maximized")).value;
    const first = await waitFor("the window placed", mainWindowPlace);
    const { width, height, screenWidth, screenHeight } = first;
    // Put away and shown again: as it was; with the overlay up, whose room
    // the window manager's placement would avoid; partly off the right
    // edge, pulled back whole; maximised, still maximised.
    const cases = [
      { name: "as placed", wanted: first },
      { name: "with the overlay shown", overlay: true, wanted: first },
      { name: "moved past the right edge", move: [screenWidth - width + 200, 10], wanted: { ...first, x: screenWidth - width, y: 10 } },
      { name: "maximised", maximise: true, wanted: { ...first, x: 0, y: 0, width: screenWidth, height: screenHeight } },
    ];
    for (const c of cases) {
      if (c.overlay) await session.invoke("show_dictation_overlay", { style: "classic", shortcut: "Alt+Espace" });
      if (c.move) {
        const id = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tovrelin$"])
          .split("\n")
          .filter(Boolean)
          .find((w) => /Geometry: (\d+)/.exec(x11("xdotool", ["getwindowgeometry", w]))?.[1] > 600);
        x11("xdotool", ["windowmove", "--sync", id, String(c.move[0]), String(c.move[1])]);
        await waitFor("the window moved", () => mainWindowPlace()?.x === c.move[0]);
      }
      if (c.maximise) {
        await waitFor("the maximise button", () => click(session, ".window-controls .window-control:nth-child(2)"));
        await waitFor("the window maximised", maximized);
      }
      await waitFor("the window's close button", () => click(session, ".window-control--close"));
      await waitFor("the window hidden", async () => (await session.invoke("plugin:window|is_visible")).value === false);
      await tray.click(["Afficher la fenêtre Tovrelin", "Show Tovrelin window"]);
      await waitFor("the window shown", async () => (await session.invoke("plugin:window|is_visible")).value === true);
      const place = await waitFor("the window placed", mainWindowPlace);
      await settled(session);
      screenshot(`shown-again-${c.name.replaceAll(" ", "-")}`);
      expectEqual(place, c.wanted, `the window shown again ${c.name}`);
      if (c.overlay) await session.invoke("hide_dictation_overlay");
    }
    await click(session, ".window-controls .window-control:nth-child(2)");
    await waitFor("the window back to its size", async () => !(await maximized()));
  });

  await pass(session, pid, "light", "en", false);
}

await runTests(main, async () => {
  await running?.stop();
  tray?.end();
  program.cleanup();
});
