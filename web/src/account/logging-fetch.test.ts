import { describe, expect, it } from "vitest";
import { createLoggingFetch } from "./logging-fetch";

describe("the logging fetch", () => {
  it("writes method, path and status only: no header, query or body", async () => {
    const lines: string[] = [];
    const logged = createLoggingFetch(
      async () => new Response("{}", { status: 401 }),
      (line) => lines.push(line),
    );
    await logged("https://auth.test/auth/v1/token?grant_type=password&code=SECRET", {
      method: "post",
      headers: { Authorization: "Bearer at_SECRET", apikey: "anon_SECRET" },
      body: JSON.stringify({ password: "pw_SECRET", refresh_token: "rt_SECRET" }),
    });
    const failing = createLoggingFetch(
      async () => Promise.reject(new TypeError("Load failed")),
      (line) => lines.push(line),
    );
    await expect(failing("https://service.test/api/me", {})).rejects.toThrow("Load failed");
    expect(lines).toEqual(["POST /auth/v1/token 401", "GET /api/me failed"]);
    expect(lines.join("\n")).not.toMatch(/SECRET/);
  });
});
