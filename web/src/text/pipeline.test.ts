// @vitest-environment node
import { describe, expect, it } from "vitest";
import { pipelineTables } from "./pipeline.cases";

describe.each(pipelineTables)("$name", ({ run, cases }) => {
  it.each(cases)("%j gives %j", (args, expected) => {
    expect((run as (...a: unknown[]) => unknown)(...args)).toEqual(expected);
  });
});
