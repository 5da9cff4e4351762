import { PartialStabilizer } from "./partial-stabilizer";

// Each pass's text and the answer expected of commit.
function passes(list: Array<[string, string]>): PartialStabilizer {
  const stabilizer = new PartialStabilizer();
  list.forEach(([text, stable], i) => expect(stabilizer.commit(text), `pass ${i + 1}`).toBe(stable));
  return stabilizer;
}

describe("PartialStabilizer.commit", () => {
  it.each<[string, Array<[string, string]>]>([
    ["the first pass shows nothing", [["Hello world", ""]]],
    [
      "agreement shows in the later pass's spelling",
      [
        ["Hello world", ""],
        ["hello, World how", "hello, World"],
      ],
    ],
    [
      "case and trailing punctuation do not matter",
      [
        ["Bonjour. Tout le", ""],
        ["bonjour, tout. Le monde", "bonjour, tout. Le"],
      ],
    ],
    [
      "a growing tail",
      [
        ["one two", ""],
        ["one two three", "one two"],
        ["one two three four", "one two three"],
      ],
    ],
    [
      "one spurious leading word before the confirmed prefix is skipped",
      [
        ["the cat sat", ""],
        ["the cat sat down", "the cat sat"],
        ["um the cat sat down there", "the cat sat down"],
      ],
    ],
    [
      "a word that appears at the head of the second pass",
      [
        ["cat sat", ""],
        ["the cat sat", "cat sat"],
      ],
    ],
    [
      "a single matching word confirms no prefix",
      [
        ["Hello", ""],
        ["hello", "hello"],
      ],
    ],
    [
      "no overlap shows nothing",
      [
        ["alpha beta", ""],
        ["alpha beta gamma", "alpha beta"],
        ["completely different words here", ""],
      ],
    ],
  ])("%s", (_name, list) => {
    passes(list);
  });

  it("forgets the confirmed prefix after a pass with no overlap", () => {
    const stabilizer = passes([
      ["alpha beta", ""],
      ["alpha beta gamma", "alpha beta"],
      ["completely different words", ""],
    ]);
    // With the prefix still confirmed, the leading "x" would be dropped.
    expect(stabilizer.flush("x alpha beta")).toBe("x alpha beta");
  });
});

describe("PartialStabilizer.flush", () => {
  it("answers the text unchanged with no earlier pass", () => {
    expect(new PartialStabilizer().flush("  Just this.  ")).toBe("  Just this.  ");
  });

  it("drops the leading word the passes learned to skip, then starts afresh", () => {
    const stabilizer = passes([
      ["the cat sat", ""],
      ["the cat sat down", "the cat sat"],
      ["um the cat sat down there", "the cat sat down"],
    ]);
    expect(stabilizer.flush("um the cat sat down there.")).toBe("the cat sat down there.");
    expect(stabilizer.commit("the cat sat down there.")).toBe("");
  });

  it("keeps the whole text when the skip would leave nothing", () => {
    const stabilizer = passes([
      ["cat sat", ""],
      ["the cat sat", "cat sat"],
    ]);
    expect(stabilizer.flush("the")).toBe("the");
  });

  it("reset forgets every pass", () => {
    const stabilizer = passes([
      ["one two", ""],
      ["one two three", "one two"],
    ]);
    stabilizer.reset();
    expect(stabilizer.commit("one two three")).toBe("");
  });
});
