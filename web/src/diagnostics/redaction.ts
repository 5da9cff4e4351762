// Masks secrets and personal data in a report line, rule after rule.
const TOKEN = "[jeton]";

export const diagnosticRedactions: ReadonlyArray<[RegExp, string | ((...match: string[]) => string)]> = [
  // An address's query or fragment, up to the next white space.
  [/(https?:\/\/[^\s?#]*)[?#]\S*/g, (_whole, address) => address ?? ""],
  [/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g, "[e-mail]"],
  [/bearer\s+[A-Za-z0-9._~+/=-]+/gi, "Bearer [jeton]"],
  [/\b(?:sk|pk|rk)-[A-Za-z0-9_-]{3,}/g, TOKEN],
  [/\beyJ[A-Za-z0-9_=-]*(?:\.[A-Za-z0-9_=.-]*)*/g, TOKEN],
  [/(?<![A-Za-z0-9+/=_-])(?=[A-Za-z0-9+/=_-]*[0-9])(?=[A-Za-z0-9+/=_-]*[A-Za-z])[A-Za-z0-9+/=_-]{20,}(?![A-Za-z0-9+/=_-])/g, TOKEN],
  [/\b[0-9A-Fa-f]{20,}\b/g, TOKEN],
];

export function redactDiagnosticLine(line: string): string {
  let out = line;
  for (const [pattern, replacement] of diagnosticRedactions) out = out.replace(pattern, replacement as string);
  return out;
}
