import { describe, expect, it } from "vitest";
import {
  autoInviteDomainFromText,
  auditActionLabel,
  categoriesFor,
  invitationLink,
  invitationTokenFromText,
  memberPermissions,
  policyListFromText,
  readStoredCategory,
  tabKeyTarget,
  usageRanking,
  usageExportFileName,
} from "./screen-model";

describe("invitation links", () => {
  it.each<[string, string]>([
    ["halvenor://invite?token=abc", "abc"],
    ["  HALVENOR://invite?token=%20abc%20  ", "abc"],
    ["halvenor://invite?token=abc#x", ""],
    ["halvenor://invite?token=abc#", ""],
    ["halvenor://auth/callback?token=abc", ""],
    ["halvenor://invite", ""],
    ["halvenor://[bad", ""],
    [" raw-code-123 ", "raw-code-123"],
  ])("%j gives %j", (text, token) => expect(invitationTokenFromText(text)).toBe(token));

  it("makes a link that reads back as its token", () => {
    const token = "a+b/c=d";
    expect(invitationTokenFromText(invitationLink(token))).toBe(token);
  });
});

describe("memberPermissions", () => {
  it.each<[string, string, string, boolean, [boolean, boolean, boolean]]>([
    ["the owner on a member", "owner", "member", false, [true, true, true]],
    ["the owner on an admin", "owner", "admin", false, [true, true, true]],
    ["the owner on their own row", "owner", "owner", true, [false, false, false]],
    ["an admin on a member", "admin", "member", false, [true, false, false]],
    ["an IT admin on an admin", "it_admin", "admin", false, [true, false, false]],
    ["an admin on the owner", "admin", "owner", false, [false, false, false]],
    ["a member on a member", "member", "member", false, [false, false, false]],
  ])("%s", (_label, viewer, role, self, [cost, change, remove]) => {
    expect(memberPermissions(viewer, { role }, self)).toEqual({ editCostCenter: cost, changeRole: change, remove });
  });
});

describe("the screen's small rules", () => {
  it("ranks by dictations, ties by user id, and marks the account", () => {
    const m = (userId: string, dictations: number, email: string | null = null) => ({
      userId,
      email,
      costCenter: null,
      dictations,
      insertions: 0,
      durationMilliseconds: 0,
      applications: [],
    });
    const ranked = usageRanking([m("u2", 3), m("u1", 3, "Me@X.test"), m("u3", 9)], "me@x.test");
    expect(ranked.map((r) => [r.rank, r.displayName, r.isCurrentMember])).toEqual([
      [1, "u3", false],
      [2, "Me@X.test", true],
      [3, "u2", false],
    ]);
  });

  it("reads the stored tab, old French labels included, and moves along the tabs by keyboard", () => {
    expect(["overview", "Vue d’ensemble", "Ressources", "Administration", "Membres", "bogus", null].map(readStoredCategory)).toEqual([
      "overview",
      "overview",
      "resources",
      "administration",
      "members",
      null,
      null,
    ]);
    expect(categoriesFor(false)).toEqual(["overview", "resources", "members"]);
    expect([
      tabKeyTarget("ArrowRight", 3, 4),
      tabKeyTarget("ArrowLeft", 0, 4),
      tabKeyTarget("Home", 2, 4),
      tabKeyTarget("End", 0, 4),
      tabKeyTarget("a", 0, 4),
    ]).toEqual([0, 3, 0, 3, null]);
  });

  it("sends typed lists trimmed, de-duplicated and sorted, and an empty domain as null", () => {
    expect(policyListFromText(" b.exe\r\n\n a.exe \nb.exe\n  \n")).toEqual(["a.exe", "b.exe"]);
    expect(autoInviteDomainFromText("  ")).toBeNull();
    expect(autoInviteDomainFromText(" Example.COM ")).toBe("example.com");
  });

  it("labels audit actions and names the export", () => {
    const t = (key: string) => key;
    expect(auditActionLabel(t, "member_cost_center_changed")).toBe("team.audit.action.memberCostCenterChanged");
    expect(auditActionLabel(t, "billing_export_made")).toBe("Billing export made");
    expect(usageExportFileName(new Date("2026-04-01T23:30:00Z"))).toBe("tovrelin-team-usage-2026-04-01.csv");
  });
});
