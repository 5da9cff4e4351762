import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { OnboardingFlow, type OnboardingFlowProps } from "./OnboardingFlow";

function props(overrides: Partial<OnboardingFlowProps> = {}): OnboardingFlowProps {
  return {
    port: { insideShell: false, minimize: vi.fn(), toggleMaximize: vi.fn(), close: vi.fn(), isMaximized: vi.fn(async () => false) },
    shortcut: "Ctrl+Espace",
    shortcutRegistered: true,
    email: "dev@tovrelin.test",
    onSignOut: vi.fn(),
    deviceName: "Micro",
    captureBusy: false,
    microphoneBridge: { start: vi.fn(async () => undefined), stop: vi.fn(async () => undefined), subscribe: vi.fn(async () => () => undefined) },
    onOpenMicrophoneSettings: vi.fn(),
    engine: { installed: true, installing: false, progress: null, supported: true },
    onInstallEngine: vi.fn(),
    trial: { label: "Dicter", enabled: true, disabledReason: null, recording: false, toggle: vi.fn() },
    trialBlockedByEngine: false,
    newestEntry: { key: "old", text: "ancienne dictée", durationSeconds: 3 },
    insertionSummary: null,
    cloudConsent: false,
    onCloudConsent: vi.fn(),
    onStepReached: vi.fn(),
    onFinish: vi.fn(),
    ...overrides,
  };
}

const primary = () => screen.getByRole("button", { name: /Commencer|Continuer|Passer l’essai|Terminer/ });

describe("the tour component", () => {
  it("keeps the trial's baseline from its first showing across a step back, and accepts a dictation made meanwhile", () => {
    const base = props();
    const { rerender, container } = render(<OnboardingFlow {...base} />);
    for (let i = 0; i < 5; i += 1) fireEvent.click(primary());
    expect(container.querySelector("[data-step]")).toHaveAttribute("data-step", "firstDictation");
    expect(screen.queryByText("ancienne dictée")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^Retour/ }));
    rerender(<OnboardingFlow {...base} newestEntry={{ key: "new", text: "une dictée d’essai", durationSeconds: 2 }} />);
    fireEvent.click(primary());
    expect(screen.getByText("une dictée d’essai")).toBeInTheDocument();
    expect(primary()).toHaveTextContent("Continuer");
    expect(base.onStepReached).toHaveBeenLastCalledWith("firstDictation");
  });

  it("names the cost of a skip under a primary button that is never disabled, and finishes on the last step", () => {
    const base = props({ shortcutRegistered: false, engine: { installed: false, installing: false, progress: null, supported: true } });
    const { container } = render(<OnboardingFlow {...base} />);
    fireEvent.click(primary());
    fireEvent.click(primary());
    expect(primary()).toBeEnabled();
    expect(primary()).toHaveTextContent("Continuer sans tout autoriser");
    for (let i = 0; i < 4; i += 1) fireEvent.click(primary());
    expect(container.querySelector(".onboarding-consequence")).toHaveTextContent(/aucune dictée ne pourra être transcrite/);
    fireEvent.click(primary());
    expect(base.onFinish).toHaveBeenCalledTimes(1);
  });
});
