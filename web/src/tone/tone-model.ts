// The tone page's rules: the automatic rewrite's availability, the style
// profiles, the mode rule form and the writing samples' checks.
import type { Library } from "../library/library";
import type { WritingStyle } from "../library/settings";
import { type DictationModeRule, chooseDictationMode, executableForm } from "../dictation-context/modes";
import { executableBaseName } from "../dictation-context/styles";
import type { FieldKind } from "../shell/records";

// ---- Automatic rewrite ----

export type AutoRewriteState = { enabled: true } | { enabled: false; reason: "cloudOff" | "policy" };

export function autoRewriteState(
  cloudTranscriptionConsent: boolean,
  policy: { disableCloudTranscription: boolean; disableAutoTone: boolean },
): AutoRewriteState {
  if (!cloudTranscriptionConsent || policy.disableCloudTranscription) return { enabled: false, reason: "cloudOff" };
  if (policy.disableAutoTone) return { enabled: false, reason: "policy" };
  return { enabled: true };
}

// ---- Style profiles ----

type Profiles = Pick<Library, "categoryStyleProfiles" | "applicationStyleProfiles">;

// The empty choice removes the category's profile; a style replaces it.
export function setCategoryStyle<L extends Profiles>(library: L, category: string, style: WritingStyle | ""): L {
  const kept = library.categoryStyleProfiles.filter((p) => p.category !== category);
  return { ...library, categoryStyleProfiles: style === "" ? kept : [...kept, { category, style }] };
}

export function setApplicationStyle<L extends Profiles>(
  library: L,
  profile: { bundleIdentifier: string; applicationName: string },
  style: WritingStyle | "",
): L {
  const kept = library.applicationStyleProfiles.filter((p) => p.bundleIdentifier !== profile.bundleIdentifier);
  return { ...library, applicationStyleProfiles: style === "" ? kept : [...kept, { ...profile, style }] };
}

export interface TargetApplication {
  name: string;
  executable: string | null;
}

// The dictation target the page can add a profile for: never this program.
export function styleTargetApplication(target: TargetApplication | null | undefined): { name: string; executable: string } | null {
  const executable = target?.executable?.trim() ?? "";
  if (executable === "" || executableBaseName(executable) === "tovrelin") return null;
  return { name: target!.name.trim() === "" ? executable : target!.name, executable };
}

// The profile the add button stores: the executable's last path component,
// lower-cased, ".exe" kept.
export function profileForTarget(target: { name: string; executable: string }, style: WritingStyle) {
  return { bundleIdentifier: executableForm(target.executable), applicationName: target.name, style };
}

// The add button shows while the target has no profile yet.
export function canAddTargetProfile(library: Profiles, target: TargetApplication | null | undefined): boolean {
  const app = styleTargetApplication(target);
  if (!app) return false;
  const base = executableBaseName(app.executable);
  return !library.applicationStyleProfiles.some((p) => executableBaseName(p.bundleIdentifier) === base);
}

// The mode rule that sets the style for an executable (or, with none, the
// fallback rule), when it has a style.
export function modeStyleFor(rules: readonly DictationModeRule[], executable: string | null): DictationModeRule | null {
  const rule = executable ? chooseDictationMode(rules, { executable, urlHost: null }) : (rules.find((r) => r.trigger.kind === "fallback") ?? null);
  return rule?.writingStyle ? rule : null;
}

// ---- Mode rule form ----

export interface ModeRuleDraft {
  name: string;
  kind: "executable" | "browserURLHost" | "fallback";
  executable: string;
  host: string;
  fieldKind?: FieldKind;
  writingStyle: WritingStyle | "";
  insertion: "inherit" | "on" | "off";
  instruction: string;
}

export function modeRuleFromDraft(draft: ModeRuleDraft, id: string): DictationModeRule {
  const rule: DictationModeRule = {
    id,
    name: draft.name,
    trigger:
      draft.kind === "fallback"
        ? { kind: "fallback" }
        : draft.kind === "browserURLHost"
          ? { kind: "browserURLHost", value: draft.host }
          : { kind: "executable", value: draft.executable },
  };
  if (draft.fieldKind !== undefined) rule.fieldKind = draft.fieldKind;
  if (draft.writingStyle !== "") rule.writingStyle = draft.writingStyle;
  if (draft.insertion !== "inherit") rule.automaticInsertion = draft.insertion === "on";
  const instruction = draft.instruction.trim();
  if (instruction !== "") rule.customInstruction = instruction;
  return rule;
}

// ---- Writing samples ----

export const SAMPLE_LIMITS = { count: 5, title: 100, text: 4000, total: 12_000 } as const;

export type SampleRefusal = "limit" | "titleRequired" | "textRequired" | "titleTooLong" | "tooLong" | "totalTooLong";

const length = (text: string) => Array.from(text).length;

export function validateWritingSample(title: string, text: string, existing: Library["writingSamples"]): { title: string; text: string } | SampleRefusal {
  const t = title.trim();
  const body = text.trim();
  if (existing.length >= SAMPLE_LIMITS.count) return "limit";
  if (t === "") return "titleRequired";
  if (body === "") return "textRequired";
  if (length(t) > SAMPLE_LIMITS.title) return "titleTooLong";
  if (length(body) > SAMPLE_LIMITS.text) return "tooLong";
  if (existing.reduce((sum, s) => sum + length(s.text), 0) + length(body) > SAMPLE_LIMITS.total) return "totalTooLong";
  return { title: t, text: body };
}
