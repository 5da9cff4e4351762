// The user's dictation modes: which rule applies to the field a dictation was
// captured in (site, then application, then the fallback), and the editor's
// checks and moves over the ordered rule list.
import { type WritingStyle, isOneOf, isRecord, normalizeWritingStyle } from "../library/settings";
import type { FieldContext, FieldKind, FocusedApplication } from "../shell/records";

export const FIELD_KINDS: readonly FieldKind[] = ["search", "secure", "textArea", "textField", "unknown"];

export type ModeTrigger = { kind: "browserURLHost"; value: string } | { kind: "executable"; value: string } | { kind: "fallback" };

export interface DictationModeRule {
  id: string;
  name: string;
  trigger: ModeTrigger;
  fieldKind?: FieldKind;
  writingStyle?: WritingStyle;
  // Absent: the autoInsert setting decides.
  automaticInsertion?: boolean;
  customInstruction?: string;
}

// What the rules look at, from the focused application and the field context.
export interface DictationContext {
  executable?: string | null;
  urlHost?: string | null;
  fieldKind?: string | null;
}

export function dictationContextOf(application: FocusedApplication | null | undefined, field: FieldContext | null | undefined): DictationContext {
  return { executable: application?.executable ?? null, urlHost: field?.urlHost ?? null, fieldKind: field?.fieldKind ?? null };
}

export const hostForm = (host: string): string => host.trim().toLowerCase().replace(/\.+$/, "");

export function executableForm(executable: string): string {
  const unquoted = executable.trim().replace(/["']/g, "");
  return unquoted.slice(Math.max(unquoted.lastIndexOf("\\"), unquoted.lastIndexOf("/")) + 1).toLowerCase();
}

// Rules as stored in the library, checked field by field; a rule whose
// trigger cannot be read is dropped, a bad optional field is left out.
export function readModeRules(stored: readonly unknown[]): DictationModeRule[] {
  const rules: DictationModeRule[] = [];
  for (const element of stored) {
    if (!isRecord(element) || typeof element.id !== "string" || element.id === "") continue;
    if (typeof element.name !== "string" || !isRecord(element.trigger)) continue;
    const { kind, value } = element.trigger;
    let trigger: ModeTrigger;
    if (kind === "fallback") trigger = { kind };
    else if ((kind === "browserURLHost" || kind === "executable") && typeof value === "string") trigger = { kind, value };
    else continue;
    const rule: DictationModeRule = { id: element.id, name: element.name, trigger };
    if (isOneOf(FIELD_KINDS, element.fieldKind)) rule.fieldKind = element.fieldKind;
    if (element.writingStyle !== undefined) rule.writingStyle = normalizeWritingStyle(element.writingStyle);
    if (typeof element.automaticInsertion === "boolean") rule.automaticInsertion = element.automaticInsertion;
    if (typeof element.customInstruction === "string" && element.customInstruction.trim() !== "") rule.customInstruction = element.customInstruction.trim();
    rules.push(rule);
  }
  return rules;
}

export function chooseDictationMode(rules: readonly DictationModeRule[], context: DictationContext | null | undefined): DictationModeRule | null {
  const fieldKind = context?.fieldKind ?? null;
  const kept = rules.filter((rule) => rule.fieldKind === undefined || (fieldKind !== null && fieldKind !== "unknown" && rule.fieldKind === fieldKind));
  if (context?.urlHost) {
    const host = hostForm(context.urlHost);
    const byHost = kept.find((rule) => {
      if (rule.trigger.kind !== "browserURLHost") return false;
      const ruleHost = hostForm(rule.trigger.value);
      return ruleHost !== "" && (host === ruleHost || host.endsWith(`.${ruleHost}`));
    });
    if (byHost) return byHost;
  }
  if (context?.executable) {
    const name = executableForm(context.executable);
    const byExecutable = kept.find(
      (rule) => rule.trigger.kind === "executable" && executableForm(rule.trigger.value) !== "" && executableForm(rule.trigger.value) === name,
    );
    if (byExecutable) return byExecutable;
  }
  return kept.find((rule) => rule.trigger.kind === "fallback") ?? null;
}

export function modeAutoInsert(rule: DictationModeRule | null | undefined, autoInsert: boolean): boolean {
  return rule?.automaticInsertion ?? autoInsert;
}

export function modeRuleKey(rule: DictationModeRule): string {
  const trigger =
    rule.trigger.kind === "fallback"
      ? "fallback"
      : rule.trigger.kind === "browserURLHost"
        ? `host:${hostForm(rule.trigger.value)}`
        : `executable:${executableForm(rule.trigger.value)}`;
  return `${trigger}|${rule.fieldKind ?? "*"}`;
}

export interface ValidationMessage {
  key: string;
  params?: Record<string, string>;
}

export function validateModeRule(rule: DictationModeRule, rules: readonly DictationModeRule[]): ValidationMessage | null {
  if (rule.name.trim() === "") return { key: "modes.validation.nameRequired" };
  if (rule.trigger.kind === "executable" && executableForm(rule.trigger.value) === "") return { key: "modes.validation.executableRequired" };
  if (rule.trigger.kind === "browserURLHost" && hostForm(rule.trigger.value) === "") return { key: "modes.validation.hostRequired" };
  const key = modeRuleKey(rule);
  const other = rules.find((r) => r.id !== rule.id && modeRuleKey(r) === key);
  if (!other) return null;
  const taken = {
    fallback: "modes.validation.fallbackTaken",
    browserURLHost: "modes.validation.hostTaken",
    executable: "modes.validation.executableTaken",
  }[rule.trigger.kind];
  return { key: taken, params: { name: other.name } };
}

export function moveModeRule(rules: readonly DictationModeRule[], id: string, direction: "up" | "down"): DictationModeRule[] {
  const index = rules.findIndex((rule) => rule.id === id);
  const target = direction === "up" ? index - 1 : index + 1;
  if (index < 0 || target < 0 || target >= rules.length) return [...rules];
  const moved = [...rules];
  const [rule] = moved.splice(index, 1);
  moved.splice(target, 0, rule!);
  return moved;
}
