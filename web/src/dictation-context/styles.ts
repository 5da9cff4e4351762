// Which kind of application a dictation goes to, and the writing style that
// follows from the mode, the application's profile, its category or the
// user's preference.
import type { Library } from "../library/library";
import { type ApplicationCategory, type WritingStyle, normalizeWritingStyle } from "../library/settings";

type ProfiledCategory = Exclude<ApplicationCategory, "other">;

// Executable base names per category: the names the applications have on
// Windows, and beside them the names their processes have on Linux.
export const APPLICATION_CATEGORY_TABLE: Record<ProfiledCategory, { windows: string[]; linux: string[] }> = {
  messaging: {
    windows: ["slack", "teams", "ms-teams", "ms-teams_internal", "discord", "whatsapp", "telegram", "telegramdesktop", "signal", "element", "zoom"],
    linux: [
      "telegram-desktop",
      "signal-desktop",
      "element-desktop",
      "teams-for-linux",
      "whatsapp-for-linux",
      "ferdium",
      "franz",
      "pidgin",
      "hexchat",
      "mattermost-desktop",
      "rocketchat-desktop",
    ],
  },
  email: {
    windows: ["outlook", "hxoutlook", "thunderbird", "mailbird", "superhuman", "spark"],
    linux: ["thunderbird-bin", "evolution", "geary", "mailspring", "kmail", "claws-mail", "betterbird"],
  },
  document: {
    windows: ["winword", "powerpnt", "excel", "msaccess", "notion", "linear", "figma", "acrobat", "acrord32", "wps", "pages"],
    linux: ["soffice.bin", "soffice", "libreoffice", "abiword", "gnumeric", "calligrawords", "onlyoffice-desktopeditors", "desktopeditors", "wpp", "et"],
  },
  code: {
    windows: [
      "code",
      "code - insiders",
      "cursor",
      "windsurf",
      "devenv",
      "windowsterminal",
      "wt",
      "powershell",
      "pwsh",
      "idea64",
      "pycharm64",
      "webstorm64",
      "phpstorm64",
      "goland64",
      "clion64",
      "rider64",
      "sublime_text",
      "notepad++",
      "githubdesktop",
      "gitkraken",
      "warp",
    ],
    linux: [
      "code-insiders",
      "codium",
      "code-oss",
      "gnome-terminal-server",
      "konsole",
      "xterm",
      "uxterm",
      "kitty",
      "alacritty",
      "tilix",
      "terminator",
      "xfce4-terminal",
      "lxterminal",
      "mate-terminal",
      "qterminal",
      "wezterm-gui",
      "ptyxis",
      "kgx",
      "idea",
      "pycharm",
      "webstorm",
      "phpstorm",
      "goland",
      "clion",
      "rider",
      "zed",
      "zed-editor",
      "emacs",
      "gvim",
      "nvim-qt",
      "kate",
      "github-desktop",
      "warp-terminal",
    ],
  },
  notes: {
    windows: ["onenote", "onenoteim", "obsidian", "notepad", "stickynot", "evernote", "drafts"],
    linux: ["gedit", "gnome-text-editor", "mousepad", "kwrite", "xed", "pluma", "leafpad", "featherpad", "joplin", "standard-notes"],
  },
  browser: {
    windows: ["chrome", "msedge", "firefox", "brave", "opera", "opera_gx", "vivaldi", "iexplore", "arc", "waterfox"],
    linux: [
      "chromium",
      "chromium-browser",
      "google-chrome",
      "google-chrome-stable",
      "firefox-esr",
      "firefox-bin",
      "brave-browser",
      "vivaldi-bin",
      "epiphany",
      "falkon",
      "midori",
      "librewolf",
      "floorp",
      "microsoft-edge",
    ],
  },
};

const CATEGORY_OF = new Map<string, ProfiledCategory>(
  (Object.entries(APPLICATION_CATEGORY_TABLE) as [ProfiledCategory, { windows: string[]; linux: string[] }][]).flatMap(([category, names]) =>
    [...names.windows, ...names.linux].map((name) => [name, category] as const),
  ),
);

// Quotes removed, last path component, lower-cased, without ".exe".
export function executableBaseName(executable: string | null | undefined): string {
  const unquoted = (executable ?? "").trim().replace(/["']/g, "");
  const last = unquoted.slice(Math.max(unquoted.lastIndexOf("\\"), unquoted.lastIndexOf("/")) + 1).toLowerCase();
  return last.endsWith(".exe") ? last.slice(0, -4) : last;
}

export function applicationCategory(executable: string | null | undefined): ApplicationCategory {
  return CATEGORY_OF.get(executableBaseName(executable)) ?? "other";
}

export interface WritingStyleInputs {
  executable?: string | null;
  preferredStyle?: WritingStyle;
  categoryStyleProfiles?: Library["categoryStyleProfiles"];
  applicationStyleProfiles?: Library["applicationStyleProfiles"];
  modeStyle?: WritingStyle | null;
}

export type WritingStyleSource = "mode" | "application" | "category" | "global";

export function describeWritingStyleSource(inputs: WritingStyleInputs): { style: WritingStyle; source: WritingStyleSource } {
  if (inputs.modeStyle) return { style: inputs.modeStyle, source: "mode" };
  const base = executableBaseName(inputs.executable);
  if (base !== "") {
    const profile = inputs.applicationStyleProfiles?.find((p) => executableBaseName(p.bundleIdentifier) === base);
    if (profile) return { style: normalizeWritingStyle(profile.style), source: "application" };
  }
  const category = applicationCategory(inputs.executable);
  const categoryProfile = inputs.categoryStyleProfiles?.find((p) => p.category === category);
  if (categoryProfile) return { style: normalizeWritingStyle(categoryProfile.style), source: "category" };
  return { style: inputs.preferredStyle ?? "Clair", source: "global" };
}

export function chooseWritingStyle(inputs: WritingStyleInputs): WritingStyle {
  return describeWritingStyleSource(inputs).style;
}
