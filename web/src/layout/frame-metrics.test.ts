import { describe, expect, it } from "vitest";
import { computeFrameMetrics, signInLayout } from "./frame-metrics";

describe("computeFrameMetrics", () => {
  it.each<[number, number, boolean, Record<string, unknown>]>([
    [1099, 800, true, { sizeClass: "compact", sidebarCanExpand: true, sidebarExpanded: false, sidebarWidth: 68, recordingButtonSize: 82 }],
    [1100, 719, true, { sizeClass: "compact", sidebarExpanded: false }],
    [
      1500,
      900,
      true,
      {
        sizeClass: "expanded",
        sidebarWidth: 252,
        workspaceWidth: 1248,
        pageMaxWidth: 1180,
        pageInsetX: 36,
        pageTitleSize: 28,
        contentMaxWidth: 1040,
        recordingButtonSize: 112,
      },
    ],
    [1200, 800, true, { sizeClass: "regular", sidebarWidth: 236, workspaceWidth: 964, pageInsetX: 36, contentMaxWidth: 920 }],
    [1200, 800, false, { sidebarExpanded: false, sidebarWidth: 68, workspaceWidth: 1132, pageMaxWidth: 1180 }],
    [2100, 1200, true, { pageMaxWidth: 1320, pageInsetX: 48, pageTitleSize: 30 }],
    [700, 650, true, { sidebarCanExpand: false, pageInsetX: 20, pageTitleSize: 24, pageInsetY: 24, recordingButtonSize: 64, condensedHeight: true }],
    [40, 560, true, { workspaceWidth: 0 }],
  ])("%i × %i (expanded preferred: %s)", (w, h, expanded, expected) => {
    expect(computeFrameMetrics(w, h, expanded)).toMatchObject(expected);
  });

  it("lays out the sign-in screen", () => {
    expect(signInLayout(1300, 820, false)).toMatchObject({
      compact: false,
      sideCardShown: true,
      heroWidth: 702,
      heroPadding: 36,
      heroTitleSize: 40,
      formMaxWidth: 420,
    });
    expect(signInLayout(800, 600, true)).toMatchObject({ compact: true, artworkShown: false, artworkHeight: 132, heroTitleSize: 32, heroPadding: 22 });
  });
});
