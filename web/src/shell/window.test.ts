import { afterEach, describe, expect, it } from "vitest";
import { Store, deepLink, dialog, getCurrentWindow, installBridge, installDragRegions, opener, path } from "./index";
import { receive, resetListeners } from "./events";

function answeringBridge(answer: (command: string, payload: unknown) => unknown = () => null) {
  const calls: Array<[string, unknown]> = [];
  installBridge({
    async call(command, payload) {
      calls.push([command, payload]);
      return answer(command, payload);
    },
  });
  return calls;
}

afterEach(() => {
  installBridge(null);
  resetListeners();
  document.body.innerHTML = "";
});

describe("window operations", () => {
  it.each([
    ["startDragging", "plugin:window|start_dragging"],
    ["minimize", "plugin:window|minimize"],
    ["toggleMaximize", "plugin:window|toggle_maximize"],
    ["close", "plugin:window|close"],
    ["isMaximized", "plugin:window|is_maximized"],
  ] as const)("%s calls %s on the page's own window", async (method, key) => {
    const calls = answeringBridge();
    await getCurrentWindow()[method]();
    expect(calls).toEqual([[key, {}]]);
  });

  it("drags from a drag region, maximises on a double press, and ignores controls inside it", () => {
    const calls = answeringBridge();
    document.body.innerHTML = `<header data-drag-region><span id="title">Tovrelin</span><button id="close">x</button></header><p id="outside">x</p>`;
    const stop = installDragRegions();
    const press = (id: string, detail = 1, button = 0) =>
      document.getElementById(id)!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, detail, button }));
    press("title");
    press("title", 2);
    press("title", 1, 2);
    press("close");
    press("outside");
    stop();
    press("title");
    expect(calls.map(([key]) => key)).toEqual(["plugin:window|start_dragging", "plugin:window|toggle_maximize"]);
  });
});

describe("plug-in calls", () => {
  it("passes each plug-in's arguments under its key", async () => {
    const calls = answeringBridge();
    await opener.openUrl("https://example.org");
    await path.join("/data", "Halvenor", "library.json");
    await path.resolveDirectory("appData");
    await dialog.confirm("Sûr ?", { title: "Tovrelin" });
    expect(calls).toEqual([
      ["plugin:opener|open_url", { url: "https://example.org" }],
      ["plugin:path|join", { paths: ["/data", "Halvenor", "library.json"] }],
      ["plugin:path|resolve_directory", { directory: "appData" }],
      ["plugin:dialog|message", { message: "Sûr ?", title: "Tovrelin", buttons: "okCancel" }],
    ]);
  });

  it("reads deep links now and later", async () => {
    answeringBridge(() => ["halvenor://auth?x=1"]);
    await expect(deepLink.getCurrent()).resolves.toEqual(["halvenor://auth?x=1"]);
    const seen: string[][] = [];
    await deepLink.onOpenUrl((urls) => seen.push(urls));
    receive({ event: "deep-link://new-url", id: 1, payload: ["halvenor://join?t=2"] });
    expect(seen).toEqual([["halvenor://join?t=2"]]);
  });

  it("keeps a store through its resource id", async () => {
    const calls = answeringBridge((command) => {
      if (command === "plugin:store|load") return 4;
      if (command === "plugin:store|get") return [{ version: 3 }, true];
      return null;
    });
    const store = await Store.load("/data/Halvenor/library.json", { defaults: { library: {} } });
    await expect(store.get("library")).resolves.toEqual({ version: 3 });
    await store.set("library", { version: 3 });
    await store.save();
    expect(calls).toEqual([
      ["plugin:store|load", { path: "/data/Halvenor/library.json", options: { defaults: { library: {} }, autoSave: false } }],
      ["plugin:store|get", { rid: 4, key: "library" }],
      ["plugin:store|set", { rid: 4, key: "library", value: { version: 3 } }],
      ["plugin:store|save", { rid: 4 }],
    ]);
  });

  it("answers undefined for a key the store lacks", async () => {
    answeringBridge((command) => (command === "plugin:store|load" ? 1 : [null, false]));
    const store = await Store.load("x.json");
    await expect(store.get("missing")).resolves.toBeUndefined();
  });
});
