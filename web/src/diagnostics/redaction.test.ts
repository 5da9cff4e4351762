import { describe, expect, it } from "vitest";
import { redactDiagnosticLine } from "./redaction";

describe("report line redaction", () => {
  it.each([
    ["GET https://api.test/v1/x?code=abc&state=1 → HTTP 200", "GET https://api.test/v1/x → HTTP 200"],
    ["https://api.test/cb#access_token=zz fin", "https://api.test/cb fin"],
    ["Connecté — marie.dupont+test@exemple.fr.", "Connecté — [e-mail]."],
    ["Authorization: bearer abc.DEF_~+/=-123", "Authorization: Bearer [jeton]"],
    ["clé sk-abc123 et pk-live_x et rk-zz", "clé [jeton] et [jeton] et rk-zz"],
    ["jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_= fin", "jwt [jeton] fin"],
    ["session 123e4567-e89b-12d3-a456-426614174000 ok", "session [jeton] ok"],
    ["hash deadbeefdeadbeefdeadbeef", "hash [jeton]"],
    ["mot anticonstitutionnellement ok", "mot anticonstitutionnellement ok"],
    ["lettres abcdefghijklmnopqrstuvwxy", "lettres abcdefghijklmnopqrstuvwxy"],
    ["chiffres 12345678901234567890123", "chiffres [jeton]"],
  ])("%s", (line, expected) => {
    expect(redactDiagnosticLine(line)).toBe(expected);
  });
});
