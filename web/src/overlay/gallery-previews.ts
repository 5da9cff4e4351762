// The overlay styles as the settings gallery previews them: the window's
// size per style (the same as the native overlay window's) and the parts of
// its half-size preview, left to right.
import type { OverlayStyle } from "../library/settings";

export type PreviewPart =
  { kind: "bars"; count: number; vertical?: boolean } | { kind: "dot" } | { kind: "lines" } | { kind: "timer"; big?: boolean } | { kind: "track" };

export interface OverlayStylePreview {
  width: number;
  height: number;
  parts: readonly PreviewPart[];
  shape: "rounded" | "pill" | "bubble" | "circle" | "bare";
  light: boolean;
}

const bars = (count: number, vertical = false): PreviewPart => (vertical ? { kind: "bars", count, vertical } : { kind: "bars", count });
const dot: PreviewPart = { kind: "dot" };
const lines: PreviewPart = { kind: "lines" };
const timer: PreviewPart = { kind: "timer" };
const bigTimer: PreviewPart = { kind: "timer", big: true };
const track: PreviewPart = { kind: "track" };

export const overlayStylePreviews: Readonly<Record<OverlayStyle, OverlayStylePreview>> = {
  classic: { width: 268, height: 54, parts: [bars(4), lines, dot], shape: "rounded", light: false },
  compact: { width: 172, height: 48, parts: [bars(4), timer], shape: "pill", light: false },
  carte: { width: 244, height: 74, parts: [lines, bigTimer], shape: "rounded", light: false },
  barre: { width: 248, height: 46, parts: [bars(8), timer], shape: "rounded", light: false },
  terminal: { width: 216, height: 50, parts: [dot, timer, bars(3)], shape: "rounded", light: false },
  bulle: { width: 252, height: 52, parts: [timer, bars(3)], shape: "bubble", light: true },
  vague: { width: 224, height: 50, parts: [bars(6), timer], shape: "pill", light: false },
  pastille: { width: 104, height: 60, parts: [bars(3)], shape: "rounded", light: false },
  halo: { width: 96, height: 96, parts: [timer], shape: "circle", light: false },
  ligne: { width: 248, height: 30, parts: [track, timer], shape: "pill", light: false },
  focus: { width: 244, height: 48, parts: [bars(3), timer], shape: "bare", light: false },
  minimal: { width: 118, height: 42, parts: [dot, timer], shape: "pill", light: false },
  discret: { width: 164, height: 44, parts: [bars(3), timer, dot], shape: "pill", light: true },
  chrono: { width: 188, height: 58, parts: [bigTimer, bars(3)], shape: "rounded", light: false },
  colonne: { width: 76, height: 116, parts: [bars(5, true), timer], shape: "rounded", light: false },
};

export const MINI_BAR_HEIGHTS = [6, 11, 8] as const;
export const MINI_VERTICAL_BAR_WIDTHS = [5, 10, 7] as const;
