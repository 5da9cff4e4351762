import { describe, expect, it } from "vitest";
import { TABLE } from "../i18n/table";
import { PAGES } from "./navigation";
import { normalizeIsoTimestamp, parseIsoTimestamp, toIsoSeconds } from "../library/timestamps";

describe("timestamps", () => {
  it.each<[unknown, string | null]>([
    ["2026-03-05T14:07:09Z", "2026-03-05T14:07:09Z"],
    [" 2026-03-05T14:07:09.987Z ", "2026-03-05T14:07:09Z"],
    ["2026-03-05T16:07:09+02:00", "2026-03-05T14:07:09Z"],
    ["2026-03-05T16:07:09+0200", "2026-03-05T14:07:09Z"],
    ["2026-03-05T14:07:09", null],
    ["2026-03-05", null],
    [1741183629000, null],
  ])("normalises %j", (value, expected) => {
    expect(normalizeIsoTimestamp(value)).toBe(expected);
  });

  it("cuts to whole seconds", () => {
    expect(toIsoSeconds(Date.parse("2026-03-05T14:07:09.999Z"))).toBe("2026-03-05T14:07:09Z");
    expect(toIsoSeconds(new Date(0))).toBe("1970-01-01T00:00:00Z");
    expect(parseIsoTimestamp("nope")).toBeNull();
  });
});

it("names every page in the translation table", () => {
  expect(PAGES.map((p) => `nav.section.${p}`).filter((key) => !TABLE[key])).toEqual([]);
});
