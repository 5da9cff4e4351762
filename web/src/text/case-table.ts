// Tables of cases shared by the Vitest suites and the run inside the real
// webview, whose Unicode data and collation may differ from Node's.

export type Case = readonly [args: readonly unknown[], expected: unknown];

export interface CaseTable {
  name: string;
  run: (...args: never[]) => unknown;
  cases: readonly Case[];
}

export const table = <A extends unknown[]>(name: string, run: (...args: A) => unknown, cases: readonly (readonly [A, unknown])[]): CaseTable => ({
  name,
  run: run as CaseTable["run"],
  cases,
});

// JSON text with object keys sorted, so that key order does not matter.
export function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value !== null && typeof value === "object") {
    return `{${Object.keys(value)
      .sort()
      .filter((key) => (value as Record<string, unknown>)[key] !== undefined)
      .map((key) => `${JSON.stringify(key)}:${canonical((value as Record<string, unknown>)[key])}`)
      .join(",")}}`;
  }
  return JSON.stringify(value) ?? "undefined";
}

export interface Mismatch {
  table: string;
  args: unknown[];
  expected: unknown;
  actual: unknown;
}

export function runTables(tables: readonly CaseTable[]): { cases: number; mismatches: Mismatch[] } {
  const mismatches: Mismatch[] = [];
  let cases = 0;
  for (const t of tables) {
    for (const [args, expected] of t.cases) {
      cases++;
      let actual: unknown;
      try {
        actual = (t.run as (...a: unknown[]) => unknown)(...args);
      } catch (error) {
        actual = { thrown: String(error) };
      }
      if (canonical(actual) !== canonical(expected)) mismatches.push({ table: t.name, args: [...args], expected, actual });
    }
  }
  return { cases, mismatches };
}
