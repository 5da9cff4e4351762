import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { type CaptureActivitySource, useMeetingUnderWay } from "./use-capture-activity";

class FakeCapture implements CaptureActivitySource {
  recording = false;
  finalizing = false;
  private readonly listeners = new Set<() => void>();
  subscribe(listener: () => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  set(recording: boolean, finalizing: boolean) {
    this.recording = recording;
    this.finalizing = finalizing;
    for (const listener of this.listeners) listener();
  }
}

function Probe({ source }: { source: CaptureActivitySource | null }) {
  return <span>{useMeetingUnderWay(source) ? "meeting" : "idle"}</span>;
}

describe("useMeetingUnderWay", () => {
  it("follows the controller through recording and finalizing back to idle", () => {
    const capture = new FakeCapture();
    render(<Probe source={capture} />);
    expect(screen.getByText("idle")).toBeTruthy();
    act(() => capture.set(true, false));
    expect(screen.getByText("meeting")).toBeTruthy();
    act(() => capture.set(false, true));
    expect(screen.getByText("meeting")).toBeTruthy();
    act(() => capture.set(false, false));
    expect(screen.getByText("idle")).toBeTruthy();
  });

  it("is idle without a controller", () => {
    render(<Probe source={null} />);
    expect(screen.getByText("idle")).toBeTruthy();
  });
});
