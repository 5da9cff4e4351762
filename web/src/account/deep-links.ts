// The program's own halvenor: links: sign-in callbacks and team invitations.
export type LinkRejection = "scheme" | "fragment" | "unsupported" | "expired" | "providerError" | "missingCode" | "missingToken";

export type DeepLink =
  | { kind: "authCallback"; code: string; recovery: boolean }
  | { kind: "teamInvite"; token: string; workspaceName: string | null; issuer: string | null }
  | { kind: "rejected"; reason: LinkRejection };

const LIMIT = 2048;
const rejected = (reason: LinkRejection): DeepLink => ({ kind: "rejected", reason });

function firstFilled(params: URLSearchParams, names: string[]): string | null {
  for (const name of names) {
    const value = params.get(name)?.trim();
    if (value) return value;
  }
  return null;
}

export function parseDeepLink(text: string): DeepLink {
  const trimmed = text.trim();
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return rejected("scheme");
  }
  if (url.protocol.toLowerCase() !== "halvenor:") return rejected("scheme");
  if (trimmed.includes("#")) return rejected("fragment");
  if (url.username !== "" || url.password !== "" || url.port !== "") return rejected("unsupported");
  const host = url.hostname.toLowerCase();
  const params = url.searchParams;
  if (host === "auth" && url.pathname === "/callback") {
    const failure = (params.get("error_code") || params.get("error") || "").toLowerCase();
    if (failure !== "") return rejected(failure.includes("expired") ? "expired" : "providerError");
    const code = (params.get("code") ?? "").trim();
    if (code === "" || code.length > LIMIT) return rejected("missingCode");
    return { kind: "authCallback", code, recovery: params.get("type") === "recovery" };
  }
  if (host === "invite" && (url.pathname === "" || url.pathname === "/")) {
    const token = (params.get("token") ?? "").trim();
    if (token === "" || token.length > LIMIT) return rejected("missingToken");
    return {
      kind: "teamInvite",
      token,
      workspaceName: firstFilled(params, ["workspace", "workspace_name", "name"]),
      issuer: firstFilled(params, ["issuer", "invited_by", "from"]),
    };
  }
  return rejected("unsupported");
}

export interface DeepLinkSource {
  // The links the program was started with, or null.
  getCurrent(): Promise<string[] | null>;
  onOpenUrl(handler: (urls: string[]) => void): Promise<() => void>;
}

// Hands every link, at start and later, to the handler once: a start-up link
// that the first new-link event repeats is skipped that one time.
export async function watchDeepLinks(source: DeepLinkSource, handler: (link: DeepLink, text: string) => void): Promise<() => void> {
  const seen = new Set<string>();
  try {
    for (const text of (await source.getCurrent()) ?? []) {
      seen.add(text);
      handler(parseDeepLink(text), text);
    }
  } catch {
    return () => undefined;
  }
  try {
    return await source.onOpenUrl((urls) => {
      for (const text of urls) {
        if (seen.delete(text)) continue;
        handler(parseDeepLink(text), text);
      }
    });
  } catch {
    return () => undefined;
  }
}
