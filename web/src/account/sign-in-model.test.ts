import { describe, expect, it } from "vitest";
import { apiError } from "./api-error";
import { defaultLibrary } from "../library/library";
import { translate } from "../i18n/translate";
import { type FormServices, deviceUsedBefore, runFlow, signInHeadingKeys, signInLayout } from "./sign-in-model";

function services(overrides: Partial<FormServices> = {}) {
  const calls: string[] = [];
  const record = (name: string) => async () => void calls.push(name);
  const s: FormServices = {
    ssoRequired: async () => (calls.push("ssoRequired"), false),
    signIn: record("signIn"),
    create: async () => (calls.push("create"), "Confirmez votre adresse"),
    sendMagicLink: record("sendMagicLink"),
    continueWithSSO: record("continueWithSSO"),
    requestReset: record("requestReset"),
    resendConfirmation: record("resendConfirmation"),
    ...overrides,
  };
  return { s, calls };
}

describe("the form's flows", () => {
  it.each([
    ["submit with 7 characters", "submit", "a@b.fr", "1234567", { kind: "invalid", key: "error.account.signUpInvalid" }, []],
    ["magic without @", "magic", "ab.fr", "", { kind: "invalid", key: "auth.error.emailInvalid" }, []],
    ["sso without a work domain", "sso", "a@localhost", "", { kind: "invalid", key: "auth.error.emailInvalid" }, []],
    ["reset without @", "reset", "ab", "", { kind: "invalid", key: "account.error.missingEmail" }, []],
    ["a password sign-in", "submit", "a@b.fr", "12345678", { kind: "signedIn" }, ["ssoRequired", "signIn"]],
    ["a magic link", "magic", "a@b.fr", "", { kind: "notice", key: "account.message.magicLinkSent", switchToSignIn: false }, ["ssoRequired", "sendMagicLink"]],
    ["sso", "sso", "a@corp.fr", "", { kind: "notice", key: "auth.notice.ssoOpened", switchToSignIn: false }, ["continueWithSSO"]],
  ] as const)("%s", async (_name, action, email, password, outcome, calls) => {
    const { s, calls: made } = services();
    expect(await runFlow(action, "signin", email, password, s)).toEqual(outcome);
    expect(made).toEqual(calls);
  });

  it("answers ssoRequired before any password is sent", async () => {
    const { s, calls } = services({ ssoRequired: async () => true });
    expect(await runFlow("submit", "signin", "a@corp.fr", "12345678", s)).toEqual({ kind: "ssoRequired" });
    expect(await runFlow("magic", "signin", "a@corp.fr", "", s)).toEqual({ kind: "ssoRequired" });
    expect(calls).toEqual([]);
  });

  it("creating an account that needs confirmation switches to sign-in with the notice", async () => {
    const { s } = services();
    expect(await runFlow("submit", "create", "a@b.fr", "12345678", s)).toEqual({ kind: "notice", text: "Confirmez votre adresse", switchToSignIn: true });
  });

  it("offers the resend for an unconfirmed address, and never throws", async () => {
    const unconfirmed = apiError("error.account.emailNotConfirmed", "x", 400);
    const { s } = services({ signIn: async () => Promise.reject(unconfirmed) });
    expect(await runFlow("submit", "signin", "a@b.fr", "12345678", s)).toEqual({ kind: "failed", error: unconfirmed, needsConfirmation: true });
    const other = services({ sendMagicLink: async () => Promise.reject(new Error("down")) });
    expect(await runFlow("magic", "signin", "a@b.fr", "", other.s)).toMatchObject({ kind: "failed", needsConfirmation: false });
  });
});

describe("signInLayout", () => {
  it.each([
    ["1240 by 800", 1240, 800, { compact: false, listeningCard: true }],
    ["1239 by 800", 1239, 800, { compact: false, listeningCard: false }],
    ["1100 by 900", 1100, 900, { compact: true, listeningCard: false, formMaxWidth: 460 }],
    ["1280 by 700", 1280, 700, { compact: true, condensed: false, photoHeight: 154 }],
    ["1280 by 650", 1280, 650, { compact: true, condensed: true, photoHeight: null }],
    ["1400 by 900", 1400, 900, { heroWidth: 756, heroInset: 36, heroTitleSize: 40, formMaxWidth: 420 }],
  ])("%s", (_name, w, h, expected) => {
    expect(signInLayout(w, h)).toMatchObject(expected);
  });
});

describe("the form's welcome", () => {
  const fresh = defaultLibrary();
  it.each([
    ["a first start", fresh, "Welcome to Tovrelin"],
    ["a sign-out after the welcome tour", { ...fresh, settings: { ...fresh.settings, onboardingCompletedVersion: 1 } }, "Welcome back to Tovrelin"],
    [
      "a sign-out with dictations kept",
      { ...fresh, history: [{ id: "a", date: "2026-01-01T00:00:00.000Z", text: "Bonjour", duration: 1 }] },
      "Welcome back to Tovrelin",
    ],
    ["a sign-out after a personal sync", { ...fresh, personalSync: { ...fresh.personalSync, deviceId: "d1" } }, "Welcome back to Tovrelin"],
  ])("greets %s", (_name, library, title) => {
    expect(translate(signInHeadingKeys("signin", deviceUsedBefore(library)).title, "en")).toBe(title);
  });

  it("titles account creation the same whoever comes", () => {
    expect(signInHeadingKeys("create", false)).toEqual(signInHeadingKeys("create", true));
    expect(translate(signInHeadingKeys("signin", false).subtitle, "fr")).toBe("Connectez-vous ou créez un compte pour commencer à dicter.");
  });
});
