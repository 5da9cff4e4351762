// The halvenor: link cases, shared by the Vitest suite and the run inside the
// real webview, whose URL parser is the one that reads real links.
import { type CaseTable, table } from "../text/case-table";
import { type DeepLink, parseDeepLink } from "./deep-links";

export const DEEP_LINK_CASES: Array<[string, string, DeepLink]> = [
  ["a callback", "halvenor://auth/callback?code=abc", { kind: "authCallback", code: "abc", recovery: false }],
  ["a recovery callback", " HALVENOR://Auth/callback?code=abc&type=recovery ", { kind: "authCallback", code: "abc", recovery: true }],
  ["a 2,048-character code", `halvenor://auth/callback?code=${"c".repeat(2048)}`, { kind: "authCallback", code: "c".repeat(2048), recovery: false }],
  ["a 2,049-character code", `halvenor://auth/callback?code=${"c".repeat(2049)}`, { kind: "rejected", reason: "missingCode" }],
  ["no code", "halvenor://auth/callback?code=%20", { kind: "rejected", reason: "missingCode" }],
  ["an expired link", "halvenor://auth/callback?error=access_denied&error_code=OTP_Expired", { kind: "rejected", reason: "expired" }],
  ["a provider error", "halvenor://auth/callback?error=server_error&code=abc", { kind: "rejected", reason: "providerError" }],
  ["a fragment", "halvenor://auth/callback?code=abc#x", { kind: "rejected", reason: "fragment" }],
  ["another path", "halvenor://auth/other?code=abc", { kind: "rejected", reason: "unsupported" }],
  ["a port", "halvenor://auth:99/callback?code=abc", { kind: "rejected", reason: "unsupported" }],
  ["a user", "halvenor://me@auth/callback?code=abc", { kind: "rejected", reason: "unsupported" }],
  ["https", "https://auth/callback?code=abc", { kind: "rejected", reason: "scheme" }],
  ["no URL", "not a link", { kind: "rejected", reason: "scheme" }],
  ["an invitation with only invited_by", "halvenor://invite?token=t1&invited_by=Ann", { kind: "teamInvite", token: "t1", workspaceName: null, issuer: "Ann" }],
  [
    "an empty workspace then workspace_name",
    "halvenor://invite/?token=t1&workspace=&workspace_name=Team",
    { kind: "teamInvite", token: "t1", workspaceName: "Team", issuer: null },
  ],
  ["an invitation without token", "halvenor://invite?workspace=Team", { kind: "rejected", reason: "missingToken" }],
];

export const deepLinkTables: CaseTable[] = [
  table(
    "parseDeepLink",
    (text: string) => parseDeepLink(text),
    DEEP_LINK_CASES.map(([, text, link]) => [[text], link] as const),
  ),
];
