import { describe, expect, it } from "vitest";
import { NOT_AVAILABLE_MESSAGE, isNotAvailable } from "../shell/ports";

describe("isNotAvailable", () => {
  it.each([
    ["the native answer for a missing feature", { code: "unknown", message: NOT_AVAILABLE_MESSAGE, detail: "diagnostics" }, true],
    ["an internal failure with a detail", { code: "unknown", message: "Une erreur interne est survenue.", detail: "std::bad_alloc" }, false],
    ["a task failure with a detail", { code: "unknown", message: "La lecture a échoué : panicked", detail: "read_text_file" }, false],
    ["the message without a detail", { code: "unknown", message: NOT_AVAILABLE_MESSAGE }, false],
    ["another code with the message", { code: "fileNotFound", message: NOT_AVAILABLE_MESSAGE, detail: "x" }, false],
    ["a plain text", NOT_AVAILABLE_MESSAGE, false],
  ])("%s", (_name, error, expected) => {
    expect(isNotAvailable(error)).toBe(expected);
  });

  it("matches the command when one is named", () => {
    const error = { code: "unknown", message: NOT_AVAILABLE_MESSAGE, detail: "register_shortcuts" };
    expect(isNotAvailable(error, "register_shortcuts")).toBe(true);
    expect(isNotAvailable(error, "set_mouse_trigger")).toBe(false);
  });
});
