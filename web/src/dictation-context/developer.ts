// Developers' dictation: the pack of technical terms, spellings and templates
// that seeds the dictionary, and the editor context that may travel with an
// explicit AI command.
import type { Library, Snippet } from "../library/library";
import { isRecord } from "../library/settings";
import type { Settings } from "../library/settings";

export const DEVELOPER_PACK_TERMS: readonly string[] = [
  "API",
  "REST",
  "GraphQL",
  "JSON",
  "YAML",
  "HTTP",
  "HTTPS",
  "WebSocket",
  "OAuth",
  "JWT",
  "PKCE",
  "SSO",
  "SAML",
  "OIDC",
  "TypeScript",
  "JavaScript",
  "Swift",
  "Python",
  "Rust",
  "Go",
  "Kotlin",
  "React",
  "Next.js",
  "Node.js",
  "SwiftUI",
  "Swift Package Manager",
  "Supabase",
  "PostgreSQL",
  "MongoDB",
  "Redis",
  "Prisma",
  "Stripe",
  "GitHub",
  "GitLab",
  "Pull Request",
  "merge",
  "rebase",
  "commit",
  "Cursor",
  "VS Code",
  "Windsurf",
  "Claude",
  "ChatGPT",
  "Docker",
  "Kubernetes",
  "CI/CD",
  "Vercel",
  "AWS",
  "GCP",
  "Azure",
  "npm",
  "pnpm",
  "yarn",
  "Homebrew",
  "Xcode",
  "SPM",
  "camelCase",
  "snake_case",
  "kebab-case",
  "PascalCase",
  "endpoint",
  "middleware",
  "webhook",
  "schema",
  "migration",
  "bundle",
  "entitlement",
  "notarization",
  "sandbox",
  "ASR",
  "LLM",
  "embedding",
  "token",
  "latency",
];

export const DEVELOPER_PACK_ALIASES: Readonly<Record<string, string>> = {
  "a p i": "API",
  "rest api": "REST API",
  "graph ql": "GraphQL",
  "ya ml": "YAML",
  "h t t p": "HTTP",
  "h t t p s": "HTTPS",
  "web socket": "WebSocket",
  "o auth": "OAuth",
  "j w t": "JWT",
  "p k c e": "PKCE",
  "s s o": "SSO",
  "type script": "TypeScript",
  "java script": "JavaScript",
  "next js": "Next.js",
  "node js": "Node.js",
  "swift ui": "SwiftUI",
  supabase: "Supabase",
  "postgre sql": "PostgreSQL",
  postgres: "PostgreSQL",
  "mongo db": "MongoDB",
  "mongo d b": "MongoDB",
  "git hub": "GitHub",
  "git lab": "GitLab",
  "pull request": "Pull Request",
  "p r": "PR",
  "vs code": "VS Code",
  "visual studio code": "VS Code",
  "wind surf": "Windsurf",
  "chat gpt": "ChatGPT",
  docker: "Docker",
  kubernetes: "Kubernetes",
  "k 8 s": "Kubernetes",
  "c i c d": "CI/CD",
  vercell: "Vercel",
  "a w s": "AWS",
  "g c p": "GCP",
  "home brew": "Homebrew",
  "camel case": "camelCase",
  "snake case": "snake_case",
  "kebab case": "kebab-case",
  "pascal case": "PascalCase",
  "end point": "endpoint",
  "web hook": "webhook",
  "a s r": "ASR",
  "l l m": "LLM",
};

const lines = (...texts: string[]) => texts.map((t) => `${t}\n`).join("");
const PR_TEMPLATE = lines("## Summary", "-", "", "## Test plan", "- [ ]");

export const DEVELOPER_PACK_SNIPPETS: readonly { trigger: string; content: string }[] = [
  { trigger: "gabarit résumé pr", content: PR_TEMPLATE },
  { trigger: "gabarit pr summary", content: PR_TEMPLATE },
  { trigger: "gabarit note technique", content: lines("## Contexte", "", "## Décision", "", "## Suivi", "-") },
  { trigger: "gabarit blocker", content: lines("Blocker : …", "Impact :", "Next step :") },
];

export interface DeveloperPackInput {
  dictionaryWords: readonly string[];
  dictionaryAliases: Readonly<Record<string, string>>;
  snippets: readonly Snippet[];
  includeSnippets?: boolean;
}

export interface DeveloperPackResult {
  dictionaryWords: string[];
  dictionaryAliases: Record<string, string>;
  snippets: Snippet[];
  added: { addedTerms: number; addedAliases: number; addedSnippets: number };
}

export function installDeveloperPack(
  input: DeveloperPackInput,
  newId: () => string = () => crypto.randomUUID(),
  collationLocale?: string,
): DeveloperPackResult {
  const words = [...input.dictionaryWords];
  const knownWords = new Set(words.map((w) => w.toLowerCase()));
  let addedTerms = 0;
  const addWord = (word: string) => {
    if (knownWords.has(word.toLowerCase())) return;
    words.push(word);
    knownWords.add(word.toLowerCase());
    addedTerms++;
  };
  for (const term of DEVELOPER_PACK_TERMS) if (term.trim() !== "") addWord(term.trim());

  const aliases = { ...input.dictionaryAliases };
  const knownKeys = new Set(Object.keys(aliases).map((k) => k.toLowerCase()));
  let addedAliases = 0;
  for (const [spoken, written] of Object.entries(DEVELOPER_PACK_ALIASES)) {
    const key = spoken.trim().toLowerCase();
    if (key === "" || knownKeys.has(key)) continue;
    aliases[key] = written;
    knownKeys.add(key);
    addedAliases++;
    addWord(written);
  }
  const collator = new Intl.Collator(collationLocale, { sensitivity: "base" });
  words.sort(collator.compare);

  let snippets = [...input.snippets];
  let addedSnippets = 0;
  if (input.includeSnippets !== false) {
    const triggers = new Set(snippets.map((s) => s.trigger.trim().toLowerCase()));
    for (const snippet of DEVELOPER_PACK_SNIPPETS) {
      const trigger = snippet.trigger.trim();
      if (triggers.has(trigger.toLowerCase())) continue;
      snippets.push({ id: newId(), trigger: snippet.trigger, content: snippet.content });
      triggers.add(trigger.toLowerCase());
      addedSnippets++;
    }
    snippets = snippets.sort((a, b) => collator.compare(a.trigger, b.trigger));
  }
  return { dictionaryWords: words, dictionaryAliases: aliases, snippets, added: { addedTerms, addedAliases, addedSnippets } };
}

const PACK_MARKER = "1";

function packMarkers(library: Library): Record<string, unknown> {
  const markers = library.personalSync.extras.developerPack;
  return isRecord(markers) ? markers : {};
}

// Seeds the dictionary once per half of the pack; a user who deletes a term
// afterwards keeps it deleted until a marker goes missing.
export function applyDeveloperPackOnce(library: Library, newId: () => string = () => crypto.randomUUID(), collationLocale?: string): Library {
  if (!library.settings.developerMode) return library;
  const markers = packMarkers(library);
  const snippetsInstalled = markers.snippets === PACK_MARKER;
  if (markers.vocabulary === PACK_MARKER && snippetsInstalled) return library;
  const pack = installDeveloperPack({ ...library, includeSnippets: !snippetsInstalled }, newId, collationLocale);
  const { addedTerms, addedAliases, addedSnippets } = pack.added;
  const personalSync = {
    ...library.personalSync,
    extras: {
      ...library.personalSync.extras,
      developerPack: { ...markers, vocabulary: PACK_MARKER, snippets: PACK_MARKER },
    },
  };
  if (addedTerms + addedAliases + addedSnippets === 0) return { ...library, personalSync };
  return {
    ...library,
    dictionaryWords: pack.dictionaryWords,
    dictionaryAliases: pack.dictionaryAliases,
    snippets: pack.snippets,
    personalSync,
  };
}

export interface DeveloperContext {
  createdAt?: string;
  activeFile?: string;
  language?: string;
  gitBranch?: string;
  openFiles?: string[];
  symbols?: { name: string }[];
  selection?: string;
}

const FRESH_FOR_MS = 300_000;

export function isDeveloperContextFresh(context: DeveloperContext | null | undefined, nowMs: number): boolean {
  if (typeof context?.createdAt !== "string") return false;
  const created = Date.parse(context.createdAt);
  if (!Number.isFinite(created)) return false;
  const age = nowMs - created;
  return age >= 0 && age <= FRESH_FOR_MS;
}

export function developerContextAllowed(
  settings: Pick<Settings, "developerMode" | "developerContextEnabled" | "developerCloudContextConsent">,
  explicitAiCommand: boolean,
): boolean {
  return settings.developerMode && settings.developerContextEnabled && settings.developerCloudContextConsent && explicitAiCommand;
}

const filled = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

// The record comes from a file an editor extension writes: every field is
// checked before it is used.
export function formatDeveloperContext(context: DeveloperContext | null | undefined): string {
  if (!isRecord(context)) return "";
  const out: string[] = [];
  if (filled(context.activeFile)) out.push(`file: ${context.activeFile}`);
  if (filled(context.language)) out.push(`language: ${context.language}`);
  if (filled(context.gitBranch)) out.push(`branch: ${context.gitBranch}`);
  const open = Array.isArray(context.openFiles) ? context.openFiles.filter(filled).slice(0, 12) : [];
  if (open.length > 0) out.push(`open: ${open.join(", ")}`);
  const symbols = Array.isArray(context.symbols)
    ? context.symbols
        .map((s: unknown) => (isRecord(s) && typeof s.name === "string" ? s.name.trim() : ""))
        .filter((name) => name !== "")
        .slice(0, 20)
    : [];
  if (symbols.length > 0) out.push(`symbols: ${symbols.join(", ")}`);
  const selection = typeof context.selection === "string" ? context.selection.trim().slice(0, 1200) : "";
  if (selection !== "") out.push(`selection:\n${selection}`);
  return out.join("\n");
}

// Copied by the settings page's install button; the paths are where the
// extension file is put and where the program reads the editor's snapshot.
export const developerContextInstallHint = [
  'cursor --install-extension "$(xdg-user-dir DESKTOP)/Tovrelin-context-bridge.vsix"',
  "# ou : code --install-extension … / windsurf --install-extension …",
  "# Snapshot Linux : ~/.local/share/ai.tovrelin.desktop/Halvenor/DeveloperContext/current.json",
  "# Puis : Tovrelin › Context Bridge: Enabled",
].join("\n");
