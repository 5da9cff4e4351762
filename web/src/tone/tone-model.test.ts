import { describe, expect, it } from "vitest";
import { type DictationModeRule, moveModeRule, validateModeRule } from "../dictation-context/modes";
import {
  type ModeRuleDraft,
  autoRewriteState,
  canAddTargetProfile,
  modeRuleFromDraft,
  modeStyleFor,
  profileForTarget,
  setCategoryStyle,
  styleTargetApplication,
  validateWritingSample,
} from "./tone-model";

const profiles = {
  categoryStyleProfiles: [{ category: "email", style: "Formel" }],
  applicationStyleProfiles: [{ bundleIdentifier: "gedit", applicationName: "Gedit", style: "Clair" }],
};

describe("style profiles", () => {
  it.each([
    ["the empty choice removes the profile", "email", "", []],
    ["a style replaces the profile", "email", "Concise", [{ category: "email", style: "Concise" }]],
    [
      "another category is added",
      "code",
      "Clair",
      [
        { category: "email", style: "Formel" },
        { category: "code", style: "Clair" },
      ],
    ],
  ] as const)("%s", (_case, category, style, expected) => {
    expect(setCategoryStyle(profiles, category, style).categoryStyleProfiles).toEqual(expected);
  });

  it.each([
    ["a Linux target stores its base name", { name: "Éditeur", executable: "/usr/bin/gedit" }, "gedit"],
    ["a Windows target keeps .exe", { name: "Bloc-notes", executable: "C:\\Windows\\notepad.exe" }, "notepad.exe"],
  ])("%s", (_case, target, stored) => {
    expect(profileForTarget(styleTargetApplication(target)!, "Clair").bundleIdentifier).toBe(stored);
  });

  it.each([
    ["this program", { name: "Tovrelin", executable: "/opt/tovrelin/tovrelin" }, false],
    ["a target that already has a profile", { name: "Gedit", executable: "/usr/bin/gedit" }, false],
    ["no executable", { name: "Inconnu", executable: null }, false],
    ["a new application", { name: "", executable: "/usr/bin/mousepad" }, true],
  ])("offers the add button for %s: %s", (_case, target, offered) => {
    expect(canAddTargetProfile(profiles, target)).toBe(offered);
  });

  it("names an application without a name by its executable", () => {
    expect(styleTargetApplication({ name: " ", executable: "/usr/bin/mousepad" })).toEqual({ name: "/usr/bin/mousepad", executable: "/usr/bin/mousepad" });
  });
});

describe("automatic rewrite", () => {
  it.each([
    [false, false, false, { enabled: false, reason: "cloudOff" }],
    [true, true, false, { enabled: false, reason: "cloudOff" }],
    [true, false, true, { enabled: false, reason: "policy" }],
    [true, false, false, { enabled: true }],
  ])("consent %s, cloud blocked %s, tone blocked %s", (consent, disableCloudTranscription, disableAutoTone, expected) => {
    expect(autoRewriteState(consent, { disableCloudTranscription, disableAutoTone })).toEqual(expected);
  });
});

describe("mode rules", () => {
  const draft = (change: Partial<ModeRuleDraft>): ModeRuleDraft => ({
    name: "Code",
    kind: "executable",
    executable: "code",
    host: "",
    writingStyle: "",
    insertion: "inherit",
    instruction: "  ",
    ...change,
  });
  const rules: DictationModeRule[] = [
    { id: "r1", name: "Éditeur", trigger: { kind: "executable", value: "gedit" } },
    { id: "r2", name: "Ailleurs", trigger: { kind: "fallback" }, writingStyle: "Formel" },
  ];

  it("builds a rule from the form, leaving out what is left as usual", () => {
    expect(modeRuleFromDraft(draft({}), "n")).toEqual({ id: "n", name: "Code", trigger: { kind: "executable", value: "code" } });
    expect(
      modeRuleFromDraft(draft({ kind: "browserURLHost", host: "exemple.fr", writingStyle: "Clair", insertion: "off", instruction: " Tutoie. " }), "n"),
    ).toEqual({
      id: "n",
      name: "Code",
      trigger: { kind: "browserURLHost", value: "exemple.fr" },
      writingStyle: "Clair",
      automaticInsertion: false,
      customInstruction: "Tutoie.",
    });
  });

  it("refuses a rule taking another rule's executable, naming that rule", () => {
    const edited = modeRuleFromDraft(draft({ executable: "/usr/bin/gedit" }), "r3");
    expect(validateModeRule(edited, rules)).toEqual({ key: "modes.validation.executableTaken", params: { name: "Éditeur" } });
  });

  it("does not move the last rule down", () => {
    expect(moveModeRule(rules, "r2", "down")).toEqual(rules);
  });

  it("finds the rule that sets an application's style, or the fallback's", () => {
    expect(modeStyleFor(rules, "/usr/bin/gedit")).toBeNull();
    expect(modeStyleFor(rules, "/usr/bin/mousepad")?.id).toBe("r2");
    expect(modeStyleFor(rules, null)?.id).toBe("r2");
  });
});

describe("writing samples", () => {
  const sample = (text: string, i = 0) => ({ id: `s${i}`, title: `t${i}`, text });
  it.each([
    ["a sixth sample", "Titre", "Texte", Array.from({ length: 5 }, (_, i) => sample("x", i)), "limit"],
    ["a blank title", "  ", "Texte", [], "titleRequired"],
    ["a blank text", "Titre", " \n", [], "textRequired"],
    ["a 101-character title", "t".repeat(101), "Texte", [], "titleTooLong"],
    ["a 4,001-character text", "Titre", "x".repeat(4001), [], "tooLong"],
    [
      "12,001 characters in all",
      "Titre",
      "x".repeat(1),
      [sample("x".repeat(4000), 1), sample("x".repeat(4000), 2), sample("x".repeat(4000), 3)],
      "totalTooLong",
    ],
    ["a 4,000-character text", " Titre ", "x".repeat(4000), [], { title: "Titre", text: "x".repeat(4000) }],
  ])("%s", (_case, title, text, existing, expected) => {
    expect(validateWritingSample(title, text, existing)).toEqual(expected);
  });
});
