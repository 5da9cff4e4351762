import { describe, expect, it } from "vitest";
import { initialReadiness } from "../readiness/model";
import { greetingKey, homeDashboardLayout, howToKeys, presenceLabel, recentTimeLabel } from "./model";

describe("the dashboard's space budget", () => {
  it.each([
    // width, height, blocker, transcript, history → hero, chart, columns, rows, side apps, fixed height
    [
      "large window with history",
      1400,
      1000,
      null,
      false,
      true,
      { showHero: true, heroChart: true, showColumns: true, recentRows: 5, sideApps: 5, columnsHeight: 409 },
    ],
    [
      "short window: no hero",
      1200,
      700,
      null,
      false,
      true,
      { showHero: false, heroChart: false, showColumns: true, recentRows: 5, sideApps: 5, columnsHeight: 420 },
    ],
    [
      "transcript shown: no hero, no side",
      1400,
      1000,
      null,
      true,
      true,
      { showHero: false, showColumns: true, recentRows: 10, sideApps: 0, columnsHeight: null },
    ],
    ["narrow: the side panel does not fit", 600, 1000, null, false, true, { sideApps: 0 }],
    ["microphone blocker on a short window takes 170", 1200, 800, "microphone", false, true, { showHero: false, recentRows: 3, columnsHeight: null }],
    ["microphone blocker on a tall window takes 372", 1200, 1300, "microphone", false, true, { showHero: true, recentRows: 3 }],
    ["empty history: the hero above the steps", 1400, 1000, null, false, false, { showHero: true, heroChart: true, sideApps: 0, columnsHeight: null }],
  ] as const)("%s", (_, width, height, blocker, transcriptShown, hasHistory, expected) => {
    expect(homeDashboardLayout({ width, height, blocker, transcriptShown, hasHistory })).toMatchObject(expected);
  });
});

describe("home texts", () => {
  const t = (key: string) => key;
  const base = { recording: false, finalizing: false, status: "", idleText: "Prêt à dicter", readiness: initialReadiness, readinessMessage: "message", t };
  it.each([
    ["recording", { recording: true, status: "x" }, "home.presence.listening"],
    ["finalizing", { finalizing: true }, "home.presence.finalizing"],
    ["an error status", { status: "Micro perdu" }, "Micro perdu"],
    ["the idle status", { status: "Prêt à dicter", readiness: { ...initialReadiness, canStart: true } }, "home.cover.dictate.ready"],
    ["offline but able", { readiness: { ...initialReadiness, canStart: true, cloudImpairment: "offline" as const } }, "message"],
    ["blocked", {}, "home.presence.needsAction"],
  ])("presence when %s", (_, change, label) => {
    expect(presenceLabel({ ...base, ...change })).toBe(label);
  });

  it("greets by the hour and explains the shortcut by its mode", () => {
    expect([4, 5, 11, 12, 17, 18].map(greetingKey)).toEqual([
      "home.dashboard.greeting.evening",
      "home.dashboard.greeting.morning",
      "home.dashboard.greeting.morning",
      "home.dashboard.greeting.afternoon",
      "home.dashboard.greeting.afternoon",
      "home.dashboard.greeting.evening",
    ]);
    expect(howToKeys("holdOrDoubleTap")).toEqual({ before: "home.dashboard.howto.hold.before", after: "home.dashboard.howto.doubleTap.after" });
  });

  it("labels recent rows by how long ago", () => {
    const now = new Date(2026, 4, 20, 15);
    const at = (d: number) => new Date(2026, 4, d, 9, 5).toISOString();
    expect(recentTimeLabel(at(20), now, "fr", "Hier")).toBe("09:05");
    expect(recentTimeLabel(at(19), now, "fr", "Hier")).toBe("Hier 09:05");
    expect(recentTimeLabel(at(15), now, "fr", "Hier")).toBe("Ven 09:05");
    expect(recentTimeLabel(at(10), now, "fr", "Hier")).toBe("10 mai");
  });
});
