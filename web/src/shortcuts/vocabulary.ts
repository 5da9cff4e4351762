// How a combination typed by the user is read, written back in the form the
// settings and the native side keep, shown in the interface language, and
// checked before it is saved.

export type Modifier = "ctrl" | "alt" | "shift" | "win";
export type DisplayLanguage = "fr" | "en";

export interface ParsedShortcut {
  // Always in the order ctrl, alt, shift, win; each at most once.
  modifiers: Modifier[];
  // The other pieces in typing order, as key names (see KEY_NAMES) or the
  // piece's accent-free upper-case text.
  keys: string[];
}

const MODIFIER_ORDER: readonly Modifier[] = ["ctrl", "alt", "shift", "win"];

const MODIFIER_WORDS: Readonly<Record<string, Modifier>> = {
  ctrl: "ctrl",
  control: "ctrl",
  cmdorcontrol: "ctrl",
  alt: "alt",
  option: "alt",
  shift: "shift",
  maj: "shift",
  win: "win",
  meta: "win",
  super: "win",
  cmd: "win",
  command: "win",
};

const KEY_NAMES: Readonly<Record<string, string>> = {
  space: "SPACE",
  espace: "SPACE",
  tab: "TAB",
  tabulation: "TAB",
  enter: "ENTER",
  return: "ENTER",
  entree: "ENTER",
  esc: "ESC",
  escape: "ESC",
  echap: "ESC",
  del: "DELETE",
  delete: "DELETE",
  suppr: "DELETE",
  // Named so that the display server's reserved Ctrl+Alt+Backspace reads well.
  backspace: "BACKSPACE",
  "retour arriere": "BACKSPACE",
  up: "UP",
  down: "DOWN",
  left: "LEFT",
  right: "RIGHT",
};

const SYMBOLS: Readonly<Record<string, string>> = { "⌃": "ctrl+", "⌥": "alt+", "⇧": "shift+", "⌘": "win+" };

interface Written {
  canonical: string;
  fr: string;
  en: string;
}

// The Super key of a Linux desktop is the key that the stored form calls Win.
const MODIFIER_TEXT: Readonly<Record<Modifier, Written>> = {
  ctrl: { canonical: "Ctrl", fr: "Ctrl", en: "Ctrl" },
  alt: { canonical: "Alt", fr: "Alt", en: "Alt" },
  shift: { canonical: "Shift", fr: "Maj", en: "Shift" },
  win: { canonical: "Win", fr: "Super", en: "Super" },
};

const KEY_TEXT: Readonly<Record<string, Written>> = {
  SPACE: { canonical: "Space", fr: "Espace", en: "Space" },
  TAB: { canonical: "Tab", fr: "Tab", en: "Tab" },
  ENTER: { canonical: "Enter", fr: "Entrée", en: "Enter" },
  ESC: { canonical: "Esc", fr: "Échap", en: "Esc" },
  DELETE: { canonical: "Delete", fr: "Suppr", en: "Delete" },
  BACKSPACE: { canonical: "Backspace", fr: "Retour arrière", en: "Backspace" },
  UP: { canonical: "Up", fr: "Flèche haut", en: "Up arrow" },
  DOWN: { canonical: "Down", fr: "Flèche bas", en: "Down arrow" },
  LEFT: { canonical: "Left", fr: "Flèche gauche", en: "Left arrow" },
  RIGHT: { canonical: "Right", fr: "Flèche droite", en: "Right arrow" },
};

function withoutAccents(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "");
}

function folded(text: string): string {
  return withoutAccents(text).toLowerCase();
}

export function parseShortcut(text: string): ParsedShortcut {
  let expanded = "";
  for (const c of text) expanded += SYMBOLS[c] ?? c;
  const present = new Set<Modifier>();
  const keys: string[] = [];
  for (const raw of expanded.split("+")) {
    const piece = raw.trim();
    if (piece === "") continue;
    const word = folded(piece);
    const modifier = MODIFIER_WORDS[word];
    if (modifier) present.add(modifier);
    else keys.push(KEY_NAMES[word] ?? withoutAccents(piece).toUpperCase());
  }
  return { modifiers: MODIFIER_ORDER.filter((m) => present.has(m)), keys };
}

function parsed(shortcut: string | ParsedShortcut): ParsedShortcut {
  return typeof shortcut === "string" ? parseShortcut(shortcut) : shortcut;
}

export function canonicalShortcut(shortcut: string | ParsedShortcut): string {
  const p = parsed(shortcut);
  return [...p.modifiers.map((m) => MODIFIER_TEXT[m].canonical), ...p.keys.map((k) => KEY_TEXT[k]?.canonical ?? k)].join("+");
}

export function keyDisplayText(key: string, language: DisplayLanguage = "fr"): string {
  return KEY_TEXT[key]?.[language] ?? key;
}

export function shortcutDisplayText(shortcut: string | ParsedShortcut, language: DisplayLanguage = "fr"): string {
  const p = parsed(shortcut);
  return [...p.modifiers.map((m) => MODIFIER_TEXT[m][language]), ...p.keys.map((k) => keyDisplayText(k, language))].join("+");
}

// The French label of each slot, the key of the existing-shortcuts map and the
// name a collision message gives.
export const shortcutSlotLabels = {
  dictation: "Dictée",
  copy: "Copier",
  paste: "Coller",
  scratchpad: "Brouillon",
  voiceCommand: "Commande vocale",
  handsFree: "Mains libres",
  dictateToSlack: "Dictée vers Slack",
  dictateToEmail: "Dictée vers e-mail",
  dictateToCalendar: "Dictée vers agenda",
} as const;

export type ShortcutSlot = keyof typeof shortcutSlotLabels;

const ENGLISH_SLOT_LABELS: Readonly<Record<string, string>> = {
  Dictée: "Dictation",
  Copier: "Copy",
  Coller: "Paste",
  Brouillon: "Scratchpad",
  "Commande vocale": "Voice command",
  "Mains libres": "Hands-free",
  "Dictée vers Slack": "Dictation to Slack",
  "Dictée vers e-mail": "Dictation to e-mail",
  "Dictée vers agenda": "Dictation to calendar",
};

// A slot's name in the interface language, as collision messages give it.
export function shortcutSlotDisplayLabel(slot: ShortcutSlot, language: DisplayLanguage): string {
  const label = shortcutSlotLabels[slot];
  return language === "en" ? (ENGLISH_SLOT_LABELS[label] ?? label) : label;
}

export interface ReservedShortcut {
  combination: string;
  system: Readonly<Record<DisplayLanguage, string>>;
  usage: Readonly<Record<DisplayLanguage, string>>;
}

const LINUX = { fr: "Linux", en: "Linux" } as const;

// Combinations the Linux desktop keeps for itself: the session and window
// bindings that GNOME, KDE and most window managers share, the display
// server's kill switch and the kernel's console switch. Super alone never
// gets here: it is a modifier, so it has no main key.
export const reservedShortcuts: readonly ReservedShortcut[] = [
  { combination: "Win+L", system: LINUX, usage: { fr: "Verrouiller la session", en: "Lock the session" } },
  { combination: "Win+D", system: LINUX, usage: { fr: "Afficher le Bureau", en: "Show the desktop" } },
  { combination: "Ctrl+Alt+Delete", system: LINUX, usage: { fr: "Fermer la session ou redémarrer", en: "Log out or restart" } },
  {
    combination: "Ctrl+Alt+Backspace",
    system: { fr: "X11", en: "X11" },
    usage: { fr: "Arrêter le serveur graphique", en: "Stop the display server" },
  },
  { combination: "Alt+F2", system: LINUX, usage: { fr: "Lancer une commande", en: "Run a command" } },
  { combination: "Alt+F4", system: LINUX, usage: { fr: "Fermer la fenêtre active", en: "Close the active window" } },
  { combination: "Alt+Tab", system: LINUX, usage: { fr: "Basculer entre les fenêtres", en: "Switch between windows" } },
  ...Array.from({ length: 12 }, (_, i) => ({
    combination: `Ctrl+Alt+F${i + 1}`,
    system: LINUX,
    usage: { fr: `Passer à la console ${i + 1}`, en: `Switch to console ${i + 1}` },
  })),
];

export type ShortcutVerdictCode = "mainKeyRequired" | "mainKeyUnique" | "noModifier" | "reserved" | "collision";

export type ShortcutVerdict = { accepted: true } | { accepted: false; code: ShortcutVerdictCode; params: Record<string, string> };

export interface ValidateOptions {
  // Label of the slot being edited: its own combinations are no collision.
  slot: string;
  // Slot label → that slot's combinations joined by "; ".
  existing: Readonly<Record<string, string>>;
  reserved?: readonly ReservedShortcut[];
  language?: DisplayLanguage;
}

const MODIFIER_LIST: Readonly<Record<DisplayLanguage, string>> = {
  fr: "Ctrl, Alt, Maj ou Super",
  en: "Ctrl, Alt, Shift or Super",
};

export function validateShortcut(combination: string, options: ValidateOptions): ShortcutVerdict {
  const language = options.language ?? "fr";
  const p = parseShortcut(combination);
  const refuse = (code: ShortcutVerdictCode, params: Record<string, string> = {}): ShortcutVerdict => ({ accepted: false, code, params });
  if (p.keys.length === 0) return refuse("mainKeyRequired", { example: shortcutDisplayText("Alt+Space", language) });
  if (p.keys.length > 1) return refuse("mainKeyUnique");
  if (p.modifiers.length === 0) return refuse("noModifier", { key: keyDisplayText(p.keys[0]!, language), modifiers: MODIFIER_LIST[language] });

  const canonical = canonicalShortcut(p);
  const shown = shortcutDisplayText(p, language);
  const reserved = (options.reserved ?? reservedShortcuts).find((r) => canonicalShortcut(r.combination) === canonical);
  if (reserved) return refuse("reserved", { shortcut: shown, system: reserved.system[language], usage: reserved.usage[language] });

  // Plain sort: UTF-16 code-unit order, the same on every locale.
  for (const label of Object.keys(options.existing).sort()) {
    if (label === options.slot) continue;
    const entries = options.existing[label]!.split(";")
      .map((e) => e.trim())
      .filter((e) => e !== "");
    if (entries.some((entry) => canonicalShortcut(entry) === canonical)) {
      const slot = language === "en" ? (ENGLISH_SLOT_LABELS[label] ?? label) : label;
      return refuse("collision", { shortcut: shown, slot });
    }
  }
  return { accepted: true };
}

// Translation key of a refusal's message; its params fill the placeholders.
export function shortcutVerdictMessageKey(code: ShortcutVerdictCode): string {
  return `settings.shortcut.error.${code}`;
}

// The existing-shortcuts map of the nine slots, from the settings. Settings
// written before the lists existed may hold a single text instead.
export function existingShortcutsBySlotLabel(settings: Readonly<Record<string, unknown>>): Record<string, string> {
  const list = (key: string, legacy?: string): string => {
    const value = settings[key];
    if (Array.isArray(value)) return value.filter((v): v is string => typeof v === "string").join("; ");
    if (legacy !== undefined && typeof settings[legacy] === "string") return settings[legacy] as string;
    return "";
  };
  return {
    [shortcutSlotLabels.dictation]: typeof settings.shortcut === "string" ? settings.shortcut : "",
    [shortcutSlotLabels.copy]: list("copyShortcuts", "copyShortcut"),
    [shortcutSlotLabels.paste]: list("pasteShortcuts"),
    [shortcutSlotLabels.scratchpad]: list("scratchpadShortcuts", "scratchpadShortcut"),
    [shortcutSlotLabels.voiceCommand]: list("voiceCommandShortcuts", "voiceCommandShortcut"),
    [shortcutSlotLabels.handsFree]: list("handsFreeShortcuts"),
    [shortcutSlotLabels.dictateToSlack]: list("dictateToSlackShortcuts"),
    [shortcutSlotLabels.dictateToEmail]: list("dictateToEmailShortcuts"),
    [shortcutSlotLabels.dictateToCalendar]: list("dictateToCalendarShortcuts"),
  };
}
