import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { WorkspaceTabs } from "./WorkspaceTabs";
import { ConfirmInline, SheetDialog, SettingToggle } from "./blocks";

describe("settings blocks", () => {
  it("confirms inline in two steps and never confirms on Escape", () => {
    const onConfirm = vi.fn();
    render(<ConfirmInline label="Effacer" title="Sûr ?" message="Définitif." confirmLabel="Oui" cancelLabel="Non" onConfirm={onConfirm} />);
    fireEvent.click(screen.getByRole("button", { name: "Effacer" }));
    const box = screen.getByRole("alertdialog", { name: "Sûr ?" });
    expect(screen.getByRole("button", { name: "Non" })).toHaveFocus();
    fireEvent.keyDown(box, { key: "Escape" });
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Effacer" }));
    fireEvent.click(screen.getByRole("button", { name: "Oui" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Effacer" })).toBeInTheDocument();
  });

  it("hands Escape in a sheet to its owner", () => {
    const onClose = vi.fn();
    const { container } = render(
      <SheetDialog open title="Feuille" onClose={onClose}>
        <p>Contenu</p>
      </SheetDialog>,
    );
    const dialog = container.querySelector("dialog")!;
    expect(dialog).toHaveAttribute("open");
    const cancel = new Event("cancel", { cancelable: true });
    dialog.dispatchEvent(cancel);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(cancel.defaultPrevented).toBe(true);
  });

  it("describes a toggle by its hint", () => {
    const onChange = vi.fn();
    render(<SettingToggle label="Sons" hint="Un son bref." on={false} onChange={onChange} />);
    const box = screen.getByRole("checkbox", { name: "Sons" });
    expect(box).toHaveAccessibleDescription("Un son bref.");
    fireEvent.click(box);
    expect(onChange).toHaveBeenCalledWith(true);
  });

  it("moves between workspace tabs with the arrow keys, wrapping around", () => {
    const onChange = vi.fn();
    render(
      <WorkspaceTabs
        name="activity"
        label="Navigation Activité"
        tabs={[
          { id: "history", label: "Historique" },
          { id: "insights", label: "Statistiques" },
        ]}
        active="history"
        onChange={onChange}
      >
        <p>Panneau</p>
      </WorkspaceTabs>,
    );
    const first = screen.getByRole("tab", { name: "Historique" });
    expect(first).toHaveAttribute("id", "activity-tab-history");
    expect(screen.getByRole("tabpanel")).toHaveAttribute("id", "activity-panel-history");
    fireEvent.keyDown(first, { key: "ArrowLeft" });
    expect(onChange).toHaveBeenLastCalledWith("insights");
    fireEvent.keyDown(first, { key: "End" });
    expect(onChange).toHaveBeenLastCalledWith("insights");
    fireEvent.keyDown(first, { key: "Home" });
    expect(onChange).toHaveBeenLastCalledWith("history");
  });
});
