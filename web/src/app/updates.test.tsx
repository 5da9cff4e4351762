// The update flow through the root: the window band's and the account tab's
// buttons run it with the shell's updater, show its label while it runs and
// are disabled meanwhile.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { UpdateHandle } from "../shell";
import type { UpdaterPort } from "../updates/update-flow";
import { fakeNative } from "./fake-ports";
import { Root } from "./Root";

const SESSION = { accessToken: "a", refreshToken: "r", email: "camille@exemple.fr" };
const HANDLE: UpdateHandle = { rid: 3, version: "1.4.0", currentVersion: "1.3.0", date: "", body: "" };

function mount(updater: UpdaterPort) {
  const native = fakeNative({ stored: { settings: { onboardingCompletedVersion: 1 } }, session: SESSION });
  native.ports.updater = updater;
  Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
  render(
    <LanguageProvider setting="fr">
      <Root ports={native.ports} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} />
    </LanguageProvider>,
  );
}

afterEach(() => vi.restoreAllMocks());

describe("the window band's update button", () => {
  it("shows the check while it runs, then says the program is up to date", async () => {
    let answer: (handle: UpdateHandle | null) => void = () => undefined;
    const updater: UpdaterPort = {
      check: vi.fn(() => new Promise<UpdateHandle | null>((resolve) => (answer = resolve))),
      downloadAndInstall: vi.fn(),
      close: vi.fn(async () => null),
      restart: vi.fn(),
    };
    mount(updater);
    fireEvent.click(await screen.findByRole("button", { name: "Mises à jour" }));
    const running = await screen.findByRole("button", { name: "Vérification…" });
    expect(running).toBeDisabled();
    answer(null);
    expect(await screen.findByText("Tovrelin est à jour.")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("button", { name: "Mises à jour" })).toBeEnabled());
    expect(updater.close).not.toHaveBeenCalled();
  });

  it("is the same flow as the account tab's button: both show its label and are disabled while it runs", async () => {
    let answer: (handle: UpdateHandle | null) => void = () => undefined;
    const updater: UpdaterPort = {
      check: vi.fn(() => new Promise<UpdateHandle | null>((resolve) => (answer = resolve))),
      downloadAndInstall: vi.fn(),
      close: vi.fn(async () => null),
      restart: vi.fn(),
    };
    mount(updater);
    fireEvent.click(await screen.findByTitle("Gérer le compte"));
    fireEvent.click(await screen.findByRole("button", { name: "Rechercher des mises à jour" }));
    const running = await screen.findAllByRole("button", { name: "Vérification…" });
    expect(running).toHaveLength(2);
    for (const button of running) expect(button).toBeDisabled();
    answer(null);
    expect(await screen.findByRole("button", { name: "Rechercher des mises à jour" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Mises à jour" })).toBeEnabled();
    expect(updater.check).toHaveBeenCalledTimes(1);
  });

  it("asks with the webview's question; declining postpones the version and closes its handle", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const updater: UpdaterPort = { check: vi.fn(async () => HANDLE), downloadAndInstall: vi.fn(), close: vi.fn(async () => null), restart: vi.fn() };
    mount(updater);
    fireEvent.click(await screen.findByRole("button", { name: "Mises à jour" }));
    expect(await screen.findByText("Mise à jour 1.4.0 reportée.")).toBeInTheDocument();
    expect(confirm).toHaveBeenCalledWith("Tovrelin 1.4.0 est disponible. Télécharger et installer cette mise à jour maintenant ?");
    expect(updater.downloadAndInstall).not.toHaveBeenCalled();
    expect(updater.close).toHaveBeenCalledWith(HANDLE);
    await waitFor(() => expect(screen.getByRole("button", { name: "Mises à jour" })).toBeEnabled());
  });
});
