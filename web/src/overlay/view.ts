// What the overlay draws, as markup text from its state; no DOM here.
export const PHASES = ["listening", "weakSignal", "finalizing", "failed"] as const;
export const STYLES = [
  "classic",
  "compact",
  "carte",
  "barre",
  "terminal",
  "bulle",
  "vague",
  "pastille",
  "halo",
  "ligne",
  "focus",
  "minimal",
  "discret",
  "chrono",
  "colonne",
] as const;
export const BAR_WEIGHTS = [0.55, 0.82, 1, 0.74, 0.92, 0.62, 0.86, 0.7, 0.96, 0.58, 0.78, 0.9];

export type OverlayPhase = (typeof PHASES)[number];
export type OverlayStyle = (typeof STYLES)[number];

export interface OverlayViewState {
  style: OverlayStyle;
  shortcut: string;
  elapsed: number;
  level: number;
  listening: boolean;
  phase: OverlayPhase;
  message: string;
}

export const initialViewState = (): OverlayViewState => ({
  style: "classic",
  shortcut: "",
  elapsed: 0,
  level: 0,
  listening: false,
  phase: "listening",
  message: "",
});

export const isStyle = (value: unknown): value is OverlayStyle => typeof value === "string" && (STYLES as readonly string[]).includes(value);
export const isPhase = (value: unknown): value is OverlayPhase => typeof value === "string" && (PHASES as readonly string[]).includes(value);

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export function formatElapsed(elapsed: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(elapsed) ? elapsed : 0));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(s / 60))}:${pad(s % 60)}`;
}

// The event's payload drawn as it came, with unknown styles and phases
// falling back to the defaults.
export function applyOverlayState(payload: Record<string, unknown>): OverlayViewState {
  return {
    style: isStyle(payload.style) ? payload.style : "classic",
    shortcut: typeof payload.shortcut === "string" ? payload.shortcut : "",
    elapsed: typeof payload.elapsed === "number" ? payload.elapsed : 0,
    level: typeof payload.level === "number" ? payload.level : 0,
    listening: payload.listening === true,
    phase: isPhase(payload.phase) ? payload.phase : "listening",
    message: typeof payload.message === "string" ? payload.message : "",
  };
}

// Start values from the page address, which the native side leaves empty.
export function readStartValues(search: string, state: OverlayViewState): OverlayViewState {
  const query = new URLSearchParams(search);
  const next = { ...state };
  const style = query.get("style");
  if (isStyle(style)) next.style = style;
  const level = query.get("level");
  if (level !== null && Number.isFinite(Number(level))) next.level = Math.min(1, Math.max(0, Number(level)));
  const elapsed = query.get("elapsed");
  if (elapsed !== null && Number.isFinite(Number(elapsed))) next.elapsed = Math.max(0, Number(elapsed));
  const shortcut = query.get("shortcut");
  if (shortcut !== null) next.shortcut = shortcut;
  const phase = query.get("phase");
  if (isPhase(phase)) next.phase = phase;
  const message = query.get("message");
  if (message !== null) next.message = message;
  return next;
}

export type Texts = (key: string) => string;

export function levelBars(count: number, vertical = false): string {
  let bars = "";
  for (let i = 0; i < count; i++) bars += `<span class="overlay__bar" style="--weight:${BAR_WEIGHTS[i % 12]}"></span>`;
  return `<span class="overlay__bars${vertical ? " overlay__bars--vertical" : ""}">${bars}</span>`;
}

const timer = (text: string, size = "") => `<span class="overlay__timer${size ? ` overlay__timer--${size}` : ""}">${text}</span>`;
const separator = (kind = "") => `<span class="overlay__separator${kind ? ` overlay__separator--${kind}` : ""}"></span>`;
const dot = `<span class="overlay__dot"></span>`;
const twoLines = (title: string, small: string) =>
  `<span class="overlay__lines"><span class="overlay__title">${title}</span><span class="overlay__small">${small}</span></span>`;

export function listeningContent(state: OverlayViewState, t: Texts): string {
  const time = formatElapsed(state.elapsed);
  const title = escapeHtml(t("overlay.status.listening"));
  const shortcut = escapeHtml(state.shortcut);
  const shortcutLine = state.shortcut ? `${shortcut}${separator("inline")}${time}` : time;
  switch (state.style) {
    case "classic":
      return levelBars(5) + twoLines(title, shortcutLine) + separator() + dot;
    case "compact":
      return levelBars(4) + timer(time);
    case "carte":
      return twoLines(title, shortcut) + separator() + timer(time, "big");
    case "barre":
      return `<span class="overlay__grow">${levelBars(12)}</span>` + timer(time);
    case "terminal":
      return `<span class="overlay__rec">${dot}REC</span>` + timer(time, "big") + separator() + levelBars(4);
    case "bulle":
      return timer(time) + `<span class="overlay__push">${levelBars(4)}</span>`;
    case "vague":
      return `<span class="overlay__grow">${levelBars(8)}</span>` + timer(time, "quiet");
    case "pastille":
      return levelBars(4);
    case "halo":
      return `<span class="overlay__ring"></span>` + timer(time);
    case "ligne":
      return `<span class="overlay__track"><span class="overlay__fill"></span></span>` + timer(time, "tiny");
    case "focus":
      return levelBars(3) + timer(time);
    case "minimal":
      return dot + timer(time);
    case "discret":
      return levelBars(4) + timer(time) + dot;
    case "chrono":
      return timer(time, "xl") + separator() + levelBars(5);
    case "colonne":
      return levelBars(8, true) + separator("horizontal") + timer(time);
  }
}

const ALERT_ICON = `<span class="overlay__alert-icon" aria-hidden="true"><svg viewBox="0 0 16 16" width="16" height="16"><path d="M8 1.5 15 14.5H1Z" fill="currentColor"/><path d="M8 6v4M8 12v.5" stroke="var(--surface)" stroke-width="1.6" stroke-linecap="round"/></svg></span>`;
const SPINNER = `<span class="overlay__spinner" aria-hidden="true"></span>`;

export interface PhaseView {
  markup: string;
  label: string;
}

// `width` and `height` are the root's current size; 0 when unknown.
export function phaseView(state: OverlayViewState, t: Texts, width: number, height: number): PhaseView {
  const message = state.message.trim();
  const phase = state.phase as Exclude<OverlayPhase, "listening">;
  const title = t(`overlay.status.${phase}`);
  const detail = phase === "finalizing" ? t("overlay.hint.finalizing") : message || t(`overlay.hint.${phase}`);
  const narrow = width > 0 && width < 200;
  const short = height > 0 && height < 40;
  const indicator = phase === "finalizing" ? SPINNER : ALERT_ICON;
  const detailLine = narrow || short ? "" : `<span class="overlay__small">${escapeHtml(detail)}</span>`;
  let markup = `${indicator}<span class="overlay__lines"><span class="overlay__title">${escapeHtml(title)}</span>${detailLine}</span>`;
  if (phase === "weakSignal" && !narrow) markup += separator() + timer(formatElapsed(state.elapsed));
  return { markup, label: `${title}. ${detail}` };
}
