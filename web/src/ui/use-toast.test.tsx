import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOAST_MS, useToast } from "./use-toast";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("useToast", () => {
  it("keeps each new message for its own 4,200 ms", () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.showToast("un"));
    act(() => void vi.advanceTimersByTime(3000));
    act(() => result.current.showToast("deux"));
    act(() => void vi.advanceTimersByTime(TOAST_MS - 1));
    expect(result.current.toast.message).toBe("deux");
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current.toast.message).toBe("");
  });

  it("does not restart the wait for the same text", () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.showToast("même"));
    act(() => void vi.advanceTimersByTime(3000));
    act(() => result.current.showToast("même"));
    act(() => void vi.advanceTimersByTime(1200));
    expect(result.current.toast.message).toBe("");
  });

  it("drops an undo after 4,200 ms and gives it out only once", () => {
    const { result } = renderHook(() => useToast());
    const undo = { token: "t1", kind: "dictionary" as const, item: "mot", index: 0 };
    act(() => result.current.offerUndo(undo));
    let taken: unknown;
    act(() => void (taken = result.current.takeUndo("t1")));
    expect(taken).toEqual(undo);
    act(() => void (taken = result.current.takeUndo("t1")));
    expect(taken).toBeNull();
    act(() => result.current.offerUndo({ ...undo, token: "t2" }));
    act(() => void vi.advanceTimersByTime(TOAST_MS));
    act(() => void (taken = result.current.takeUndo("t2")));
    expect(taken).toBeNull();
  });
});
