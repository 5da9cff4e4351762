// PKCE (RFC 7636, S256) for sign-in links, and the work-domain check of SSO.
export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// 32 random bytes: 43 characters.
export function newPkceVerifier(): string {
  const bytes = new Uint8Array(32);
  crypto.getRandomValues(bytes);
  return base64Url(bytes);
}

export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

const LABEL = /^[\p{L}\p{N}](?:[\p{L}\p{N}-]{0,61}[\p{L}\p{N}])?$/u;

// The domain of a work address, or null.
export function ssoDomain(email: string): string | null {
  const parts = email.trim().toLowerCase().split("@");
  if (parts.length !== 2 || parts[0] === "") return null;
  const domain = parts[1]!;
  if ([...domain].length > 253 || !domain.includes(".") || domain.startsWith(".") || domain.endsWith(".")) return null;
  return domain.split(".").every((label) => [...label].length <= 63 && LABEL.test(label)) ? domain : null;
}
