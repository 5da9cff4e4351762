import { describe, expect, it } from "vitest";
import { PAGES } from "../ui/navigation";
import { FEATURES } from "./features";

describe("the feature table", () => {
  it("has one entry for every page the sidebar, the palette and the page keys can reach", () => {
    expect(FEATURES.map((feature) => feature.page).sort()).toEqual([...PAGES].sort());
  });
});
