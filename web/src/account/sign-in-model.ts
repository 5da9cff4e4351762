// What the sign-in screen decides without rendering: the form's flows and
// their outcomes, and the layout for a viewport.
import type { Library } from "../library/library";
import { isTovrelinApiError } from "./api-error";
import { ssoDomain } from "./pkce";

export type FormMode = "signin" | "create";
export type BusyAction = "submit" | "reset" | "resend" | "magic" | "sso";

export interface FormServices {
  ssoRequired(email: string): Promise<boolean>;
  signIn(email: string, password: string): Promise<void>;
  // Null when signed in at once, else the confirmation notice.
  create(email: string, password: string): Promise<string | null>;
  sendMagicLink(email: string): Promise<void>;
  continueWithSSO(email: string): Promise<void>;
  requestReset(email: string): Promise<void>;
  resendConfirmation(email: string): Promise<void>;
}

export type FlowOutcome =
  | { kind: "signedIn" }
  | { kind: "notice"; key?: string; text?: string; switchToSignIn: boolean }
  | { kind: "ssoRequired" }
  | { kind: "invalid"; key: string }
  | { kind: "failed"; error: unknown; needsConfirmation: boolean };

// Whether this device has been used with an account: a finished or skipped
// welcome tour, a dictation kept, or a personal sync that ran. Signing out
// keeps all three; a first start (or erased local data) has none.
export function deviceUsedBefore(library: Pick<Library, "history" | "settings" | "personalSync">): boolean {
  return library.settings.onboardingCompletedVersion > 0 || library.history.length > 0 || library.personalSync.deviceId !== "";
}

// The form's title and subtitle: "welcome back" only greets someone the
// device has known; a newcomer signing in gets the plain welcome.
export function signInHeadingKeys(mode: FormMode, usedBefore: boolean): { title: string; subtitle: string } {
  if (mode === "create") return { title: "account.gate.createTitle", subtitle: "account.gate.createSubtitle" };
  if (usedBefore) return { title: "account.gate.welcomeBack", subtitle: "account.gate.welcomeSubtitle" };
  return { title: "account.gate.welcome", subtitle: "account.gate.welcomeFirstSubtitle" };
}

export const formComplete = (email: string, password: string) => email.includes("@") && password.length >= 8;

// Runs one flow; answers its outcome and never throws.
export async function runFlow(action: BusyAction, mode: FormMode, email: string, password: string, services: FormServices): Promise<FlowOutcome> {
  try {
    switch (action) {
      case "submit": {
        if (!formComplete(email, password)) return { kind: "invalid", key: "error.account.signUpInvalid" };
        if (await services.ssoRequired(email)) return { kind: "ssoRequired" };
        if (mode === "signin") {
          await services.signIn(email, password);
          return { kind: "signedIn" };
        }
        const notice = await services.create(email, password);
        return notice === null ? { kind: "signedIn" } : { kind: "notice", text: notice, switchToSignIn: true };
      }
      case "magic":
        if (!email.includes("@")) return { kind: "invalid", key: "auth.error.emailInvalid" };
        if (await services.ssoRequired(email)) return { kind: "ssoRequired" };
        await services.sendMagicLink(email);
        return { kind: "notice", key: "account.message.magicLinkSent", switchToSignIn: false };
      case "sso":
        if (!ssoDomain(email)) return { kind: "invalid", key: "auth.error.emailInvalid" };
        await services.continueWithSSO(email);
        return { kind: "notice", key: "auth.notice.ssoOpened", switchToSignIn: false };
      case "reset":
        if (!email.includes("@")) return { kind: "invalid", key: "account.error.missingEmail" };
        await services.requestReset(email);
        return { kind: "notice", key: "account.message.passwordResetSent", switchToSignIn: false };
      case "resend":
        if (!email.includes("@")) return { kind: "invalid", key: "account.error.missingEmail" };
        await services.resendConfirmation(email);
        return { kind: "notice", key: "auth.notice.confirmationResent", switchToSignIn: false };
    }
  } catch (error) {
    return { kind: "failed", error, needsConfirmation: isTovrelinApiError(error) && error.messageCode === "error.account.emailNotConfirmed" };
  }
}

export interface SignInLayout {
  compact: boolean;
  condensed: boolean;
  photoHeight: number | null;
  listeningCard: boolean;
  heroWidth: number;
  heroInset: number;
  heroTitleSize: number;
  formMaxWidth: number;
}

export function signInLayout(w: number, h: number, embedded = false): SignInLayout {
  const compact = w < 1120 || h < 740 || embedded;
  const condensed = h < 660;
  const heroWidth = Math.round(0.54 * w);
  return {
    compact,
    condensed,
    photoHeight: compact && !condensed ? Math.min(180, Math.max(132, 0.22 * h)) : null,
    listeningCard: !compact && w >= 1240 && h >= 800,
    heroWidth,
    heroInset: heroWidth < 460 ? 22 : heroWidth < 560 ? 28 : 36,
    heroTitleSize: heroWidth < 420 ? 28 : heroWidth < 500 ? 32 : heroWidth < 580 ? 36 : 40,
    formMaxWidth: compact ? 460 : 420,
  };
}
