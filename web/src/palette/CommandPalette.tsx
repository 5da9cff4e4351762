// The command palette: a modal search over the actions, the pages and the
// rewrites of the current text.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import {
  type PaletteCommand,
  type PaletteEntry,
  type PaletteGroup,
  type PaletteInputs,
  type PalettePage,
  type PaletteSelection,
  activeIndex,
  matchesPaletteQuery,
  movedIndex,
  paletteEntries,
} from "./model";
import "./palette.css";

export interface CommandPaletteProps extends PaletteInputs {
  open: boolean;
  pages: readonly PalettePage[];
  onSelect(selection: Exclude<PaletteSelection, { kind: "command" }>): void;
  onCommand(command: PaletteCommand): void;
  onClose(): void;
}

const GROUP_KEYS: Record<PaletteGroup, string> = {
  actions: "palette.group.actions",
  navigate: "palette.group.navigate",
  transform: "palette.group.transform",
};

export function CommandPalette(props: CommandPaletteProps) {
  const { t } = useLanguage();
  const { open, onClose, onSelect, onCommand } = props;
  const dialog = useRef<HTMLDialogElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [query, setQuery] = useState("");
  const [stored, setStored] = useState(0);
  const hintId = useId();
  const listId = useId();

  const { isRecording, hasHistory, canStart, blockedReasonKey, canReinsert, reinsertDisabledReasonKey, hasText, pages } = props;
  const entries = useMemo(
    () => paletteEntries({ isRecording, hasHistory, canStart, blockedReasonKey, canReinsert, reinsertDisabledReasonKey, hasText }, pages, t),
    [isRecording, hasHistory, canStart, blockedReasonKey, canReinsert, reinsertDisabledReasonKey, hasText, pages, t],
  );
  const shown = useMemo(() => entries.filter((e) => matchesPaletteQuery(e, query)), [entries, query]);
  const active = activeIndex(stored, shown.length);
  const activeEntry = active === null ? undefined : shown[active];

  useEffect(() => {
    const el = dialog.current;
    if (!el) return;
    if (open && !el.open) {
      setQuery("");
      setStored(0);
      if (typeof el.showModal === "function") el.showModal();
      else el.setAttribute("open", "");
      input.current?.focus();
    } else if (!open && el.open) {
      if (typeof el.close === "function") el.close();
      else el.removeAttribute("open");
    }
  }, [open]);

  useEffect(() => {
    if (!activeEntry) return;
    const option = list.current?.querySelector<HTMLElement>(`[id="palette-option-${activeEntry.id}"]`);
    option?.scrollIntoView?.({ block: "nearest" });
  }, [activeEntry]);

  const runEntry = (entry: PaletteEntry | undefined) => {
    if (!entry || !entry.enabled) return;
    if (entry.selection.kind === "command") onCommand(entry.selection.command);
    else onSelect(entry.selection);
  };

  const label = t("palette.search.fieldHint");
  return (
    <dialog
      ref={dialog}
      className="palette"
      aria-label={label}
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onClick={(e) => {
        if (e.target === dialog.current) onClose();
      }}
    >
      <div className="palette-panel">
        <div className="palette-search">
          <Icon name="search" />
          <input
            ref={input}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-autocomplete="list"
            aria-label={label}
            aria-describedby={hintId}
            aria-activedescendant={activeEntry ? `palette-option-${activeEntry.id}` : undefined}
            placeholder={label}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setStored(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown" || e.key === "ArrowUp") {
                e.preventDefault();
                setStored(movedIndex(active, shown.length, e.key === "ArrowDown" ? 1 : -1));
              } else if (e.key === "Enter") {
                e.preventDefault();
                runEntry(activeEntry);
              }
            }}
          />
          <span id={hintId} className="sr-only">
            {t("palette.search.hint")}
          </span>
        </div>
        {shown.length === 0 ? (
          <div className="palette-empty" role="status">
            <p className="empty-title">{t("palette.empty.title")}</p>
            <p className="empty-detail">{t("palette.empty.detail")}</p>
          </div>
        ) : (
          <ul ref={list} id={listId} className="palette-list" role="listbox" aria-label={label}>
            {shown.map((entry, index) => (
              <PaletteRow
                key={entry.id}
                entry={entry}
                heading={index === 0 || shown[index - 1]!.group !== entry.group ? t(GROUP_KEYS[entry.group]) : null}
                selected={index === active}
                onHover={() => setStored(index)}
                onRun={() => {
                  setStored(index);
                  runEntry(entry);
                }}
              />
            ))}
          </ul>
        )}
        <div className="palette-footer">
          <span>{t("palette.footer.walk")}</span>
          <span>{t("palette.footer.close")}</span>
        </div>
      </div>
    </dialog>
  );
}

function PaletteRow({
  entry,
  heading,
  selected,
  onHover,
  onRun,
}: {
  entry: PaletteEntry;
  heading: string | null;
  selected: boolean;
  onHover(): void;
  onRun(): void;
}) {
  return (
    <>
      {heading !== null && (
        <li role="presentation" className="palette-group">
          {heading}
        </li>
      )}
      <li
        id={`palette-option-${entry.id}`}
        role="option"
        aria-selected={selected}
        aria-disabled={!entry.enabled}
        className="palette-option"
        onMouseMove={onHover}
        // The focus stays in the search field.
        onMouseDown={(e) => e.preventDefault()}
        onClick={onRun}
      >
        <Icon name={entry.icon} />
        <span className="palette-option-text">
          <span className="palette-option-title">{entry.title}</span>
          <span className="palette-option-detail">{entry.detail}</span>
        </span>
      </li>
    </>
  );
}
