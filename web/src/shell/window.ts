import { invokePlugin } from "./invoke";

// What the native side tells a page about its window before any script runs.
interface ShellWindowInfo {
  label: string;
}

declare global {
  interface Window {
    __tovrelinWindow?: ShellWindowInfo;
  }
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

// True when the page runs inside the program's own window (not in a plain browser).
export function isInsideShell(): boolean {
  return typeof window !== "undefined" && typeof window.__tovrelinWindow?.label === "string";
}

// Window operations always act on the calling page's own window.
export class ShellWindow {
  constructor(readonly label: string) {}

  private call<T>(command: string): Promise<T> {
    return invokePlugin<T>("window", command);
  }

  startDragging(): Promise<void> {
    return this.call("start_dragging");
  }
  minimize(): Promise<void> {
    return this.call("minimize");
  }
  toggleMaximize(): Promise<void> {
    return this.call("toggle_maximize");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  // Out of sight, the page still runs: the shortcuts keep reaching it.
  hide(): Promise<void> {
    return this.call("hide");
  }
  setTheme(theme: "dark" | "light" | null): Promise<void> {
    return invokePlugin<void>("window", "set_theme", { theme });
  }
  isMaximized(): Promise<boolean> {
    return this.call("is_maximized");
  }
  isMinimized(): Promise<boolean> {
    return this.call("is_minimized");
  }
  isFocused(): Promise<boolean> {
    return this.call("is_focused");
  }
  isVisible(): Promise<boolean> {
    return this.call("is_visible");
  }
  title(): Promise<string> {
    return this.call("title");
  }
  scaleFactor(): Promise<number> {
    return this.call("scale_factor");
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call("inner_size");
  }
  outerSize(): Promise<PhysicalSize> {
    return this.call("outer_size");
  }
  innerPosition(): Promise<PhysicalPosition> {
    return this.call("inner_position");
  }
  outerPosition(): Promise<PhysicalPosition> {
    return this.call("outer_position");
  }

  // The page fills its window, so the page's own resize is the window's.
  onResized(handler: (size: PhysicalSize) => void): () => void {
    const listener = () =>
      handler({
        width: Math.round(window.innerWidth * window.devicePixelRatio),
        height: Math.round(window.innerHeight * window.devicePixelRatio),
      });
    window.addEventListener("resize", listener);
    return () => window.removeEventListener("resize", listener);
  }
}

export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(window.__tovrelinWindow?.label ?? "main");
}

// Attribute that marks an element as a drag area of the window: pressing the
// primary button there moves the window, a double press toggles maximise.
export const DRAG_REGION_ATTRIBUTE = "data-drag-region";
const NOT_DRAGGABLE = "button, a, input, select, textarea, [contenteditable], [data-no-drag]";

export function installDragRegions(root: Document = document, current: () => ShellWindow = getCurrentWindow): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
    if (!region) return;
    const control = event.target.closest(NOT_DRAGGABLE);
    if (control && region.contains(control) && control !== region) return;
    event.preventDefault();
    const win = current();
    void (event.detail === 2 ? win.toggleMaximize() : win.startDragging()).catch(() => undefined);
  };
  root.addEventListener("mousedown", onMouseDown);
  return () => root.removeEventListener("mousedown", onMouseDown);
}
