import { describe, expect, it } from "vitest";
import { effectiveTriggerWords, moveFallback, moveToFront, orderDevices, splitTriggerWords } from "./devices";

const A = { id: "A", name: "Micro A" };
const B = { id: "B", name: "Micro B" };
const C = { id: "C", name: "Micro C" };

describe("device order", () => {
  it("puts the stored order first, skipping absent devices, then the system's order", () => {
    expect(orderDevices([A, B, C], ["C", "X"]).map((d) => d.id)).toEqual(["C", "A", "B"]);
    expect(orderDevices([A, B, C], []).map((d) => d.id)).toEqual(["A", "B", "C"]);
    expect(orderDevices([A, B], ["B", "B"]).map((d) => d.id)).toEqual(["B", "A"]);
  });

  it("choosing a device moves it first among the devices present", () => {
    const ids = orderDevices([A, B, C], ["C", "X"]).map((d) => d.id);
    expect(moveToFront("B", ids)).toEqual(["B", "C", "A"]);
    expect(moveToFront("C", ids)).toBeNull();
    expect(moveToFront("X", ids)).toBeNull();
  });

  it.each([
    ["C", -1, ["A", "C", "B"]],
    ["B", 1, ["A", "C", "B"]],
    ["B", -1, null],
    ["C", 1, null],
    ["A", 1, null],
    ["X", 1, null],
  ] as const)("moving backup %s by %i", (id, delta, expected) => {
    expect(moveFallback(id, delta, ["A", "B", "C"])).toEqual(expected);
  });
});

describe("voice command words", () => {
  it("keeps the built-in words first and drops blanks and repeats", () => {
    expect(effectiveTriggerWords([" Tovrelin ", "", "COMMANDE", "tovrelin"])).toEqual([
      "commande",
      "command",
      "comando",
      "comanda",
      "befehl",
      "kommando",
      "tovrelin",
    ]);
    expect(splitTriggerWords("alpha, , beta ,")).toEqual(["alpha", "beta"]);
  });
});
