// @vitest-environment node
import { describe, expect, it } from "vitest";
import { autoFormatTables } from "./auto-format.cases";

describe.each(autoFormatTables)("$name", ({ run, cases }) => {
  it.each(cases)("%j gives %j", (args, expected) => {
    expect((run as (...a: unknown[]) => unknown)(...args)).toEqual(expected);
  });
});
