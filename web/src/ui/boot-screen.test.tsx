import { render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { TABLE } from "../i18n/table";
import type { WindowControlsPort } from "../shell/ports";
import { BOOT_SCREEN_ID, bootScreenMarkup } from "./boot-screen";
import { LoadingScreen } from "./screens";

const script = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../public/boot-screen.js"), "utf8");
const port = { insideShell: false } as WindowControlsPort;

// The page's loading screen as it stands once its script has run, without
// what only it carries (its id, the other language's texts).
function bootScreen(): Element {
  document.body.innerHTML = `<div id="root">${bootScreenMarkup(TABLE)}</div>`;
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the page's own script, run over this markup as the page runs it
  new Function(script)();
  const screen = document.getElementById(BOOT_SCREEN_ID)!.cloneNode(true) as Element;
  screen.removeAttribute("id");
  screen.removeAttribute("data-label-fr");
  screen.querySelector(".loading-text")!.removeAttribute("data-text-fr");
  return screen;
}

// The root's loading screen, without the window's buttons its code adds.
function rootScreen(setting: "fr" | "en"): Element {
  const { container, unmount } = render(
    <LanguageProvider setting={setting} linuxHost>
      <LoadingScreen port={port} />
    </LanguageProvider>,
  );
  const screen = container.firstElementChild!.cloneNode(true) as Element;
  unmount();
  screen.querySelector(".titlebar-strip")!.replaceChildren();
  return screen;
}

describe("the page's own loading screen", () => {
  afterEach(() => window.localStorage.clear());

  it.each<[string, string | null, "fr" | "en"]>([
    ["a stored French setting", "fr", "fr"],
    ["a stored English setting", "en", "en"],
    ["no setting on an English system", null, "en"],
    ["the automatic setting on an English system", "auto", "en"],
  ])("is the root's first screen, in its language, for %s", (_name, stored, language) => {
    if (stored !== null) window.localStorage.setItem("tovrelin.interfaceLanguage", stored);
    const boot = bootScreen();
    const root = rootScreen(language);
    // The markup when they differ, so that the failure shows where.
    expect(boot.isEqualNode(root) ? "" : `${boot.outerHTML}\n${root.outerHTML}`).toBe("");
  });

  it("is replaced by the root's first render", async () => {
    const { createRoot } = await import("react-dom/client");
    const { act } = await import("react");
    document.body.innerHTML = `<div id="root">${bootScreenMarkup(TABLE)}</div>`;
    const root = createRoot(document.getElementById("root")!);
    await act(async () => root.render(<p>rendu</p>));
    expect(document.getElementById("root")!.innerHTML).toBe("<p>rendu</p>");
    root.unmount();
  });
});

describe("the page's own script", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.head.innerHTML = "";
  });

  // The built page as the script finds it; `frames` collects what it asks of
  // the next frame, which a test runs when the frame is painted.
  function builtPage(): { frames: FrameRequestCallback[]; entries: () => string[] } {
    document.head.innerHTML = `<meta name="tovrelin-application" content="/assets/main-a1.js">`;
    document.body.innerHTML = `<div id="root">${bootScreenMarkup(TABLE)}</div>`;
    vi.useFakeTimers();
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the page's own script, run over this markup as the page runs it
    new Function(script)();
    const entries = () => [...document.head.querySelectorAll<HTMLScriptElement>('script[type="module"]')].map((e) => e.getAttribute("src")!);
    return { frames, entries };
  }

  it("starts the application once the loading screen has painted, and only once", () => {
    const { frames, entries } = builtPage();
    expect(entries()).toEqual([]);
    frames.forEach((frame) => frame(0));
    expect(entries()).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(entries()).toEqual(["/assets/main-a1.js"]);
    vi.advanceTimersByTime(1000);
    expect(entries()).toEqual(["/assets/main-a1.js"]);
  });

  it("starts the application all the same when no frame is painted", () => {
    const { entries } = builtPage();
    vi.advanceTimersByTime(249);
    expect(entries()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(entries()).toEqual(["/assets/main-a1.js"]);
  });
});
