// @vitest-environment node
import { describe, expect, it } from "vitest";
import { type Library, defaultLibrary } from "../library/library";
import { contextTables } from "./context.cases";
import {
  DEVELOPER_PACK_ALIASES,
  DEVELOPER_PACK_SNIPPETS,
  DEVELOPER_PACK_TERMS,
  applyDeveloperPackOnce,
  developerContextAllowed,
  developerContextInstallHint,
  installDeveloperPack,
} from "./developer";
import { readModeRules } from "./modes";
import { mergeTextResources, shapeDictationTranscript } from "./resources";

describe.each(contextTables)("$name", ({ run, cases }) => {
  it.each(cases)("%j gives %j", (args, expected) => {
    expect((run as (...a: unknown[]) => unknown)(...args)).toEqual(expected);
  });
});

const ids = () => {
  let n = 0;
  return () => `id-${++n}`;
};

describe("developer pack", () => {
  it("holds the whole pack", () => {
    expect(DEVELOPER_PACK_TERMS).toHaveLength(74);
    expect(Object.keys(DEVELOPER_PACK_ALIASES)).toHaveLength(45);
    expect(DEVELOPER_PACK_SNIPPETS.map((s) => s.content.endsWith("\n"))).toEqual([true, true, true, true]);
    expect(DEVELOPER_PACK_SNIPPETS[0]!.content).toBe("## Summary\n-\n\n## Test plan\n- [ ]\n");
  });

  it("adds only what is missing, ignoring case, and adds nothing the second time", () => {
    const first = installDeveloperPack(
      {
        dictionaryWords: ["docker", "Zèbre", "api"],
        dictionaryAliases: { "Git Hub": "Mon GitHub" },
        snippets: [{ id: "mine", trigger: " Gabarit Blocker ", content: "x" }],
      },
      ids(),
      "fr",
    );
    // Alias targets that are no term yet ("REST API", "PR") join the words.
    expect(first.added).toEqual({ addedTerms: 74 - 2 + 2, addedAliases: 44, addedSnippets: 3 });
    expect(first.dictionaryAliases["Git Hub"]).toBe("Mon GitHub");
    expect(first.dictionaryAliases["git hub"]).toBeUndefined();
    expect(first.dictionaryWords.filter((w) => w.toLowerCase() === "docker")).toEqual(["docker"]);
    expect(first.dictionaryWords.slice(0, 4)).toEqual(["api", "ASR", "AWS", "Azure"]);
    expect(first.dictionaryWords.at(-1)).toBe("Zèbre");
    expect(first.snippets.map((s) => s.id)).toEqual(["mine", "id-3", "id-2", "id-1"]);
    expect(first.snippets.map((s) => s.trigger)).toEqual([" Gabarit Blocker ", "gabarit note technique", "gabarit pr summary", "gabarit résumé pr"]);

    const second = installDeveloperPack(first, ids(), "fr");
    expect(second.added).toEqual({ addedTerms: 0, addedAliases: 0, addedSnippets: 0 });
  });

  const library = (extras: Record<string, unknown>, change: Partial<Library> = {}): Library => {
    const base = defaultLibrary();
    return { ...base, ...change, personalSync: { ...base.personalSync, extras } };
  };

  it("installs once, then leaves the library object alone", () => {
    const fresh = library({ other: 1 });
    const installed = applyDeveloperPackOnce(fresh, ids());
    expect(installed.personalSync.extras).toEqual({ other: 1, developerPack: { vocabulary: "1", snippets: "1" } });
    expect(installed.snippets).toHaveLength(4);
    expect(installed.dictionaryWords).toContain("Docker");
    expect(applyDeveloperPackOnce(installed, ids())).toBe(installed);

    const off = library({}, { settings: { ...fresh.settings, developerMode: false } });
    expect(applyDeveloperPackOnce(off, ids())).toBe(off);
  });

  it("brings a deleted term back when only the snippets marker is missing, without doubling snippets", () => {
    const installed = applyDeveloperPackOnce(library({}), ids());
    const withoutDocker = {
      ...installed,
      dictionaryWords: installed.dictionaryWords.filter((w) => w !== "Docker"),
      personalSync: { ...installed.personalSync, extras: { developerPack: { vocabulary: "1", keep: "y" } } },
    };
    const again = applyDeveloperPackOnce(withoutDocker, ids());
    expect(again.dictionaryWords).toContain("Docker");
    expect(again.snippets).toHaveLength(4);
    expect(again.personalSync.extras.developerPack).toEqual({ vocabulary: "1", keep: "y", snippets: "1" });
  });

  it("only sets the markers when nothing is missing", () => {
    const installed = applyDeveloperPackOnce(library({}), ids());
    const unmarked = { ...installed, personalSync: { ...installed.personalSync, extras: {} } };
    const marked = applyDeveloperPackOnce(unmarked, ids());
    expect(marked.dictionaryWords).toBe(unmarked.dictionaryWords);
    expect(marked.personalSync.extras.developerPack).toEqual({ vocabulary: "1", snippets: "1" });
  });
});

describe("developer context", () => {
  it.each([
    [true, true, true, true, true],
    [true, true, true, false, false],
    [false, true, true, true, false],
    [true, false, true, true, false],
    [true, true, false, true, false],
  ])("mode %s, context %s, consent %s, AI command %s: %s", (developerMode, developerContextEnabled, developerCloudContextConsent, explicit, allowed) => {
    expect(developerContextAllowed({ developerMode, developerContextEnabled, developerCloudContextConsent }, explicit)).toBe(allowed);
  });

  it("names the Linux data folder in the install hint", () => {
    const lines = developerContextInstallHint.split("\n");
    expect(lines).toHaveLength(4);
    expect(lines[2]).toBe("# Snapshot Linux : ~/.local/share/ai.tovrelin.desktop/Halvenor/DeveloperContext/current.json");
    expect(developerContextInstallHint).not.toMatch(/%|\\/);
  });
});

describe("text resources", () => {
  it("keeps a spoken form such as __proto__ as an ordinary alias", () => {
    const library = { ...defaultLibrary(), dictionaryAliases: JSON.parse('{"__proto__": "Mine"}') as Record<string, string> };
    const team = { dictionary: [{ term: "Team", pronunciation: "constructor", language: "auto" }], snippets: [] };
    const { aliases } = mergeTextResources(library, team, "fr-FR");
    expect(Object.getPrototypeOf(aliases)).toBe(Object.prototype);
    expect(Object.entries(aliases)).toEqual([
      ["constructor", "Team"],
      ["__proto__", "Mine"],
    ]);
  });

  it("skips team entries of the wrong shape", () => {
    const team = JSON.parse(
      '{"dictionary": [null, {"term": 5, "language": "auto"}, {"term": "Ok", "language": 1}, {"term": "Yes", "language": "auto"}],' +
        ' "snippets": [{"trigger": "a"}, {"trigger": "b", "content": "B", "language": "fr"}]}',
    );
    const merged = mergeTextResources(defaultLibrary(), team, "fr-FR");
    expect(merged.vocabulary).toEqual(["Yes"]);
    expect(merged.snippets).toEqual([{ trigger: "b", content: "B" }]);
  });

  it("shapes a dictation with the merged resources, the autoFormat setting and the processing language", () => {
    const library = {
      ...defaultLibrary(),
      dictionaryAliases: { "git hub": "GitHub" },
      snippets: [{ id: "s", trigger: "ma signature", content: "**Paul**" }],
    };
    const team = { dictionary: [{ term: "Vercel", pronunciation: "ver cell", language: "fr" }], snippets: [] };
    expect(shapeDictationTranscript("Euh, git hub et ver cell. Vraiment?", library, team, ["fr-CA"])).toEqual({
      text: "GitHub et Vercel. Vraiment ?",
      snippetMarkup: null,
    });
    // "auto" reads as the system's language; English has no French spacing.
    const english = { ...library, settings: { ...library.settings, language: "auto", autoFormat: false } };
    expect(shapeDictationTranscript("euh git hub et ver cell?", english, team, ["en-GB"])).toEqual({
      text: "euh GitHub et ver cell?",
      snippetMarkup: null,
    });
    expect(shapeDictationTranscript("Ma signature.", library, null, [])).toEqual({ text: "Paul", snippetMarkup: "**Paul**" });
  });
});

describe("stored mode rules", () => {
  it("keeps readable rules and drops or leaves out what is malformed", () => {
    expect(
      readModeRules([
        {
          id: "a",
          name: "Mail",
          trigger: { kind: "browserURLHost", value: "mail.fr" },
          fieldKind: "textArea",
          writingStyle: "Amical",
          automaticInsertion: false,
          customInstruction: "  court  ",
        },
        { id: "b", name: "Repli", trigger: { kind: "fallback" }, fieldKind: "odd", automaticInsertion: "yes", customInstruction: " " },
        { id: "c", name: "Bad", trigger: { kind: "executable" } },
        { id: "", name: "No id", trigger: { kind: "fallback" } },
        "junk",
      ]),
    ).toEqual([
      {
        id: "a",
        name: "Mail",
        trigger: { kind: "browserURLHost", value: "mail.fr" },
        fieldKind: "textArea",
        writingStyle: "Naturel",
        automaticInsertion: false,
        customInstruction: "court",
      },
      { id: "b", name: "Repli", trigger: { kind: "fallback" } },
    ]);
  });
});
