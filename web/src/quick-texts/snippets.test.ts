import { describe, expect, it } from "vitest";
import type { Snippet } from "../library/library";
import { defaultLibrary } from "../library/library";
import { restoreUndo } from "../library/undo";
import { stripSnippetMarkers } from "../text/pipeline";
import { deleteSnippet, saveSnippet, searchSnippets } from "./snippets";

const snip = (id: string, trigger: string, content = "texte"): Snippet => ({ id, trigger, content });
const list = [snip("1", "adresse", "12 rue Émile Zola"), snip("2", "ma signature", "**Camille** Martin")];
const newId = () => "new";

describe("saving a quick text", () => {
  it.each([
    ["a trigger of spaces", "   ", "x", null, "snippets.error.fieldsRequired"],
    ["a content of 12,001 characters", "t", "c".repeat(12001), null, "snippets.error.fieldsRequired"],
    ["a trigger of 201 characters", "t".repeat(201), "c", null, "snippets.error.fieldsRequired"],
    ["a taken trigger when adding", " Ma Signature ", "x", null, "snippets.error.triggerTaken"],
    ["a trigger taken by another when editing", "MA SIGNATURE", "x", "1", "snippets.error.triggerTakenByOther"],
  ])("refuses %s", (_, trigger, content, edited, key) => {
    const answer = saveSnippet(list, trigger, content, edited, newId);
    expect("errorKey" in answer && answer.errorKey).toBe(key);
  });

  it("adds trimmed and sorted; edits in place without a change of trigger", () => {
    const added = saveSnippet(list, "  bonjour ", "\n\n  Bonjour à tous\n", null, newId, "fr");
    expect(added).toEqual({ snippets: [list[0], snip("new", "bonjour", "Bonjour à tous"), list[1]], toastKey: "snippets.toast.added" });
    const edited = saveSnippet(list, "ma signature", "C. Martin", "2", newId, "fr");
    expect(edited).toEqual({ snippets: [list[0], snip("2", "ma signature", "C. Martin")], toastKey: "snippets.toast.updatedSimple" });
    expect("snippets" in saveSnippet(list, "t", "c".repeat(12000), null, newId)).toBe(true);
  });

  it("searches triggers and contents by match form", () => {
    expect(searchSnippets(list, " emile ").map((s) => s.id)).toEqual(["1"]);
    expect(searchSnippets(list, "SIGN").map((s) => s.id)).toEqual(["2"]);
    expect(searchSnippets(list, "")).toHaveLength(2);
  });

  it("previews without the markers, an unmatched one left visible", () => {
    expect(stripSnippetMarkers("**Bonjour** *toi*")).toBe("Bonjour toi");
    expect(stripSnippetMarkers("**Bonjour toi")).toBe("**Bonjour toi");
  });
});

describe("deleting and restoring a quick text", () => {
  const library = { ...defaultLibrary(), snippets: list };

  it("restores at the same position", () => {
    const deleted = deleteSnippet(list, "1", "tok")!;
    expect(deleted.undo).toEqual({ token: "tok", kind: "snippet", item: list[0], index: 0 });
    const outcome = restoreUndo({ ...library, snippets: deleted.snippets }, deleted.undo);
    expect(outcome.restored && outcome.library.snippets).toEqual(list);
  });

  it("restores nothing once the trigger was taken again, or the same snippet is back", () => {
    const deleted = deleteSnippet(list, "2", "tok")!;
    const retaken = [list[0]!, snip("3", "MA SIGNATURE")];
    expect(restoreUndo({ ...library, snippets: retaken }, deleted.undo)).toEqual({
      restored: false,
      messageKey: "snippets.toast.duplicate",
      params: { trigger: "ma signature" },
    });
    expect(restoreUndo(library, deleted.undo).restored).toBe(false);
  });

  it("clamps the position to the list's length", () => {
    const deleted = deleteSnippet(list, "2", "tok")!;
    const outcome = restoreUndo({ ...library, snippets: [] }, deleted.undo);
    expect(outcome.restored && outcome.library.snippets).toEqual([list[1]]);
  });
});
