import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type CaretRestHost, installCaretRest } from "./caret-rest";

const REST_MS = 10_000;

// The host's calls, with frames the test lets pass by hand.
function fakeHost() {
  const calls: boolean[] = [];
  let passFrames: (() => void) | undefined;
  const host: CaretRestHost = {
    setBlink: (blink) => {
      calls.push(blink);
      return Promise.resolve();
    },
    frames: () =>
      new Promise<void>((resolve) => {
        passFrames = resolve;
      }),
  };
  return {
    host,
    calls,
    async framesPass() {
      await vi.waitFor(() => expect(passFrames).toBeDefined());
      passFrames!();
      passFrames = undefined;
      await settle();
    },
  };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

// What the page's own listeners hear.
function pageListener() {
  const heard: string[] = [];
  const listener = (event: Event) => heard.push(`${event.type}:${(event.target as Element).id || "window"}`);
  for (const type of ["focus", "blur", "focusin", "focusout", "change"]) document.addEventListener(type, listener, true);
  return {
    heard,
    remove: () => {
      for (const type of ["focus", "blur", "focusin", "focusout", "change"]) document.removeEventListener(type, listener, true);
    },
  };
}

describe("the caret's rest", () => {
  let uninstall: (() => void) | undefined;
  let page: ReturnType<typeof pageListener>;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = `<input id="mail" type="text" value="hello world"><input id="other" type="text"><button id="button">OK</button>
      <input id="box" type="checkbox"><input id="locked" type="text" readonly>`;
  });
  afterEach(() => {
    uninstall?.();
    uninstall = undefined;
    page.remove();
    vi.useRealTimers();
  });

  const start = (id: string) => {
    const fake = fakeHost();
    document.getElementById(id)!.focus();
    page = pageListener();
    uninstall = installCaretRest(fake.host, window, REST_MS);
    return fake;
  };

  it("stills the caret after the quiet time and gives the field back its focus and caret unheard", async () => {
    const fake = start("mail");
    const field = document.getElementById("mail") as HTMLInputElement;
    field.setSelectionRange(3, 3);
    vi.advanceTimersByTime(REST_MS - 1);
    await settle();
    expect(fake.calls).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(fake.calls).toEqual([false]);
    // The focus is away while the caret ends.
    expect(document.activeElement).toBe(document.body);
    await fake.framesPass();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([3, 3]);
    expect(page.heard).toEqual([]);
  });

  it.each(["button", "box", "locked"])("leaves the blink alone when %s holds the focus", async (id) => {
    const fake = start(id);
    vi.advanceTimersByTime(REST_MS * 3);
    await settle();
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ["a key", () => document.getElementById("mail")!.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }))],
    ["a return to the window", () => window.dispatchEvent(new FocusEvent("focus"))],
  ])("blinks again at %s and restarts the caret unheard", async (_, act) => {
    const fake = start("mail");
    vi.advanceTimersByTime(REST_MS);
    await fake.framesPass();
    act();
    await settle();
    expect(fake.calls).toEqual([false, true]);
    expect(document.activeElement?.id).toBe("mail");
    expect(page.heard).toEqual([]);
    // And rests again after another quiet time.
    vi.advanceTimersByTime(REST_MS);
    await fake.framesPass();
    expect(fake.calls).toEqual([false, true, false]);
  });

  it("waits for the pointer's release before restarting the caret", async () => {
    const fake = start("mail");
    vi.advanceTimersByTime(REST_MS);
    await fake.framesPass();
    const field = document.getElementById("mail")!;
    const blur = vi.spyOn(field, "blur");
    field.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    await settle();
    expect(fake.calls).toEqual([false, true]);
    expect(blur).not.toHaveBeenCalled();
    field.dispatchEvent(new MouseEvent("pointerup", { bubbles: true }));
    expect(blur).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(field);
    expect(page.heard).toEqual([]);
  });

  it("lets the user's own focus change win while the caret ends, and blinks for it", async () => {
    const fake = start("mail");
    vi.advanceTimersByTime(REST_MS);
    await settle();
    document.getElementById("other")!.focus();
    await fake.framesPass();
    await settle();
    expect(document.activeElement?.id).toBe("other");
    expect(page.heard).toEqual(["focus:other", "focusin:other"]);
    expect(fake.calls).toEqual([false, true]);
  });

  it("gives the blink back when removed while resting", async () => {
    const fake = start("mail");
    vi.advanceTimersByTime(REST_MS);
    await fake.framesPass();
    uninstall!();
    uninstall = undefined;
    await settle();
    expect(fake.calls).toEqual([false, true]);
  });
});
