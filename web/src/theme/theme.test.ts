import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import { applyTheme, nextTheme } from "./theme";

const script = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../public/theme-bootstrap.js"), "utf8");

// A system colour preference that tests can switch.
function systemPrefers(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    switchTo(next: boolean) {
      light = next;
      listeners.forEach((l) => l());
    },
    listeners,
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});

describe("theme start script", () => {
  it.each([
    [null, false, "dark"],
    ["sepia", true, "dark"],
    ["light", false, "light"],
    ["dark", true, "dark"],
    ["auto", true, "light"],
    ["auto", false, "dark"],
  ])("stored %j with a light system %s paints %s", (stored, light, painted) => {
    if (stored !== null) localStorage.setItem("tovrelin.theme", stored);
    systemPrefers(light);
    // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the page's own bootstrap script as the page would
    new Function(script)();
    expect(document.documentElement.dataset.theme).toBe(painted);
  });

  it("paints dark when storage refuses to be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the page's own bootstrap script as the page would
    new Function(script)();
    expect(document.documentElement.dataset.theme).toBe("dark");
    vi.restoreAllMocks();
  });
});

describe("applyTheme", () => {
  it("mirrors the choice and follows the system only for auto", () => {
    const system = systemPrefers(false);
    const stop = applyTheme("auto");
    expect(localStorage.getItem("tovrelin.theme")).toBe("auto");
    expect(document.documentElement.dataset.theme).toBe("dark");
    system.switchTo(true);
    expect(document.documentElement.dataset.theme).toBe("light");
    stop();
    expect(system.listeners.size).toBe(0);

    const stopDark = applyTheme("dark");
    system.switchTo(true);
    expect(document.documentElement.dataset.theme).toBe("dark");
    stopDark();
  });

  it("cycles auto, light, dark in the rail", () => {
    expect([nextTheme("auto"), nextTheme("light"), nextTheme("dark")]).toEqual(["light", "dark", "auto"]);
  });
});
