import { describe, expect, it } from "vitest";
import { NativeError } from "../shell";
import { translate } from "../i18n/translate";
import { errorText } from "./error-text";

const t = (key: string, params?: Record<string, string | number>) => translate(key, "fr", params);

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a text", "Déjà fait.", "Déjà fait."],
    ["a native record with a known code", { code: "shortcutCollision", message: "autre chose" }, "Deux raccourcis Tovrelin utilisent la même combinaison."],
    ["a known code with detail", { code: "sessionVaultUnavailable", message: "m", detail: "délai" }, "Le coffre de session n’a pas répondu : délai"],
    ["a blank detail keeps the placeholder", { code: "sessionVaultUnavailable", message: "m", detail: " " }, "Le coffre de session n’a pas répondu : {detail}"],
    ["an unknown code with a message", { code: "brandNew", message: "Nouveau souci." }, "Nouveau souci."],
    ["an unknown code without message", { code: "brandNew", message: "  " }, "brandNew"],
    ["no code and a blank message", { message: "", other: 1 }, '{"message":"","other":1}'],
    ["an empty object", {}, "{}"],
    ["null", null, "null"],
    [
      "an error with a message code",
      Object.assign(new Error("x"), { messageCode: "error.backend.unavailable" }),
      "Le service Tovrelin est temporairement indisponible.",
    ],
    ["a plain error", new Error("Échec"), "Échec"],
    ["a native error from a command", new NativeError({ code: "focusLost", message: "m" }), "Le champ visé n’est plus au premier plan."],
  ])("%s", (_label, error, expected) => {
    expect(errorText(error, t)).toBe(expected);
  });
});
