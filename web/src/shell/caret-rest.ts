import { invokePlugin } from "./invoke";

// A blinking caret costs the page one frame per blink, so a field left
// focused kept the whole window drawing for as long as the program ran. As
// GTK's own fields do past the desktop's blink timeout, the caret stops
// blinking (and stays shown) once the page has been left alone for
// `CARET_REST_MS`, and blinks again at the next key, pointer press, focus
// change or return to the window.
//
// WebKit reads the blink setting only when a caret starts, and a caret whose
// setting is switched off under it goes on asking for frames. So the rest
// takes the focus from the field, switches the blink off, lets two frames
// pass (the caret ends) and gives the focus back; the return switches the
// blink on and moves the focus out and back at once. The page never hears
// of these moves: their focus events are stopped at the window, before any
// listener of the page, and focus() gives a text field back its selection.

export const CARET_REST_MS = 10_000;

export interface CaretRestHost {
  setBlink(blink: boolean): Promise<void>;
  // Resolves once `count` frames have been drawn.
  frames(count: number): Promise<void>;
}

const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "url", "tel", "password", "number"]);

// The focused text field (the page has no other editable elements).
function caretField(doc: Document): HTMLElement | null {
  const element = doc.activeElement;
  const view = doc.defaultView;
  if (!view || !(element instanceof view.HTMLElement)) return null;
  if (!(element instanceof view.HTMLInputElement || element instanceof view.HTMLTextAreaElement)) return null;
  if (element.disabled || element.readOnly) return null;
  if (element instanceof view.HTMLInputElement && !TEXT_INPUT_TYPES.has(element.type)) return null;
  return element;
}

// A blur also sends the change of an edited text field.
const FOCUS_EVENTS = ["focus", "blur", "focusin", "focusout", "change"] as const;
const ACTIVITY_EVENTS = ["keydown", "pointerdown", "focusin"] as const;

export function installCaretRest(host: CaretRestHost, win: Window = window, restMs = CARET_REST_MS): () => void {
  const doc = win.document;
  let unheard = false;
  let blinking = true;
  let pressed = false;
  let composing = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // One switch at a time, in order.
  let switches: Promise<void> = Promise.resolve();

  const hide = (event: Event) => {
    if (unheard) event.stopImmediatePropagation();
  };
  // Focus moves the page must not hear of.
  const unheardMove = (move: () => void) => {
    unheard = true;
    try {
      move();
    } finally {
      unheard = false;
    }
  };
  const refocus = (field: HTMLElement, focusVisible: boolean) => field.focus({ preventScroll: true, focusVisible } as FocusOptions);

  const rest = async () => {
    const field = caretField(doc);
    if (!blinking || !field) return;
    const focusVisible = field.matches(":focus-visible");
    unheardMove(() => field.blur());
    blinking = false;
    try {
      await host.setBlink(false);
      await host.frames(2);
    } finally {
      // Unless the user has put the focus somewhere else meanwhile.
      if (field.isConnected && (doc.activeElement === null || doc.activeElement === doc.body)) {
        unheardMove(() => refocus(field, focusVisible));
      }
    }
  };

  const restartCaret = () => {
    const field = caretField(doc);
    if (!field || composing) return;
    const focusVisible = field.matches(":focus-visible");
    unheardMove(() => {
      field.blur();
      refocus(field, focusVisible);
    });
  };
  let restartOnRelease = false;
  const wake = async () => {
    if (blinking) return;
    blinking = true;
    await host.setBlink(true);
    // A press may be starting a selection drag: restart once it ends.
    if (pressed) restartOnRelease = true;
    else restartCaret();
  };

  const schedule = (work: () => Promise<void>) => {
    switches = switches.then(work).catch((error: unknown) => {
      console.warn("[caret] the blink setting did not change", error);
    });
  };
  const arm = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      schedule(rest);
    }, restMs);
  };
  const onActivity = (event: Event) => {
    if (unheard) return;
    if (event.type === "pointerdown") pressed = true;
    arm();
    schedule(wake);
  };
  const onWindowFocus = (event: Event) => {
    if (event.target === event.currentTarget) onActivity(event);
  };
  const onRelease = () => {
    pressed = false;
    if (restartOnRelease) {
      restartOnRelease = false;
      restartCaret();
    }
  };
  const onComposition = (event: Event) => {
    composing = event.type === "compositionstart";
  };

  for (const type of FOCUS_EVENTS) win.addEventListener(type, hide, true);
  for (const type of ACTIVITY_EVENTS) win.addEventListener(type, onActivity, true);
  win.addEventListener("focus", onWindowFocus, true);
  win.addEventListener("pointerup", onRelease, true);
  win.addEventListener("pointercancel", onRelease, true);
  win.addEventListener("compositionstart", onComposition, true);
  win.addEventListener("compositionend", onComposition, true);
  arm();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    for (const type of FOCUS_EVENTS) win.removeEventListener(type, hide, true);
    for (const type of ACTIVITY_EVENTS) win.removeEventListener(type, onActivity, true);
    win.removeEventListener("focus", onWindowFocus, true);
    win.removeEventListener("pointerup", onRelease, true);
    win.removeEventListener("pointercancel", onRelease, true);
    win.removeEventListener("compositionstart", onComposition, true);
    win.removeEventListener("compositionend", onComposition, true);
    if (!blinking) schedule(wake);
  };
}

// The program's window: the setting lives in the native shell.
export function shellCaretRestHost(win: Window = window): CaretRestHost {
  return {
    setBlink: (blink) => invokePlugin<void>("window", "set_caret_blink", { blink }),
    frames: (count) =>
      new Promise((resolve) => {
        const step = () => (--count <= 0 ? resolve() : win.requestAnimationFrame(step));
        win.requestAnimationFrame(step);
      }),
  };
}
