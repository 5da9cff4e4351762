// Layout blocks shared by the settings panels and other pages.
import { type ReactNode, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { Icon, type IconName } from "./Icon";

export function SheetDialog({
  open,
  title,
  onClose,
  children,
  footer,
}: {
  open: boolean;
  title: string;
  onClose(): void;
  children: ReactNode;
  footer?: ReactNode;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const [pageMode, setPageMode] = useState(false);

  useEffect(() => {
    const el = dialog.current;
    if (!el) return;
    if (open && !el.open) {
      if (typeof el.showModal === "function") el.showModal();
      else el.setAttribute("open", "");
    }
    if (!open && el.open) {
      if (typeof el.close === "function") el.close();
      else el.removeAttribute("open");
    }
  }, [open]);

  // Page mode: on while the content is taller than the dialog, until the
  // next clearing (open changes, window resizes).
  useEffect(() => {
    setPageMode(false);
    const clear = () => setPageMode(false);
    window.addEventListener("resize", clear);
    return () => window.removeEventListener("resize", clear);
  }, [open]);
  useLayoutEffect(() => {
    const el = dialog.current;
    if (!open || pageMode || !el) return;
    const test = () => {
      if (el.scrollHeight > el.clientHeight) setPageMode(true);
    };
    test();
    if (typeof ResizeObserver === "undefined" || !inner.current) return;
    const observer = new ResizeObserver(test);
    observer.observe(inner.current);
    return () => observer.disconnect();
  }, [open, pageMode]);

  return (
    <dialog
      ref={dialog}
      className="sheet"
      aria-labelledby={titleId}
      data-page={pageMode ? "true" : undefined}
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onClick={(e) => {
        if (e.target === dialog.current) onClose();
      }}
    >
      <div className="sheet-inner" ref={inner}>
        <h2 id={titleId} className="sheet-title">
          {title}
        </h2>
        {children}
        {footer && <div className="sheet-actions">{footer}</div>}
      </div>
    </dialog>
  );
}

export function SettingsSection({
  anchor,
  icon,
  title,
  subtitle,
  children,
}: {
  anchor?: string;
  icon: IconName;
  title: string;
  subtitle: string;
  children?: ReactNode;
}) {
  const generated = useId();
  const headingId = anchor ?? generated;
  return (
    <section className="settings-section" aria-labelledby={headingId}>
      <div className="settings-section-head">
        <span className="settings-section-mark" aria-hidden="true">
          <Icon name={icon} />
        </span>
        <div>
          <h3 id={headingId} tabIndex={anchor ? -1 : undefined}>
            {title}
          </h3>
          <p>{subtitle}</p>
        </div>
      </div>
      {children !== undefined && <div className="content-card settings-group">{children}</div>}
    </section>
  );
}

export function SettingsPanel({ category, children }: { category: string; children: ReactNode }) {
  return (
    <div className="settings-category-panel" role="tabpanel" id={`settings-panel-${category}`} aria-labelledby={`settings-tab-${category}`}>
      {children}
    </div>
  );
}

export function SettingRow({ label, value, hint, control }: { label: string; value?: string; hint?: string; control: ReactNode }) {
  return (
    <div className="setting-row">
      <div>
        <strong>{label}</strong>
        {value !== undefined ? <span>{value}</span> : hint !== undefined && <span className="setting-hint">{hint}</span>}
      </div>
      {control}
    </div>
  );
}

export function SettingsField({ label, hint, control }: { label: string; hint?: string; control: ReactNode }) {
  return (
    <label className="setting">
      <span>{label}</span>
      {control}
      {hint && <span className="setting-hint">{hint}</span>}
    </label>
  );
}

export function SettingToggle({
  label,
  hint,
  on,
  onChange,
  disabled = false,
}: {
  label: string;
  hint?: string;
  on: boolean;
  onChange(on: boolean): void;
  disabled?: boolean;
}) {
  const hintId = useId();
  return (
    <div className="setting-toggle">
      <label className="toggle" data-disabled={disabled ? "true" : undefined}>
        <span>{label}</span>
        <input type="checkbox" checked={on} disabled={disabled} aria-describedby={hint ? hintId : undefined} onChange={(e) => onChange(e.target.checked)} />
        <span className="toggle-knob" aria-hidden="true" />
      </label>
      {hint && (
        <span id={hintId} className="setting-hint">
          {hint}
        </span>
      )}
    </div>
  );
}

export function SettingsFold({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <details className="settings-fold">
      <summary>
        <span>{label}</span>
        <Icon name="chevron" className="settings-fold-chevron" />
      </summary>
      {hint && <p className="setting-hint">{hint}</p>}
      {children}
    </details>
  );
}

export function StatusPill({ label, text, positive, onOpen }: { label: string; text: string; positive: boolean; onOpen?: () => void }) {
  const content = (
    <>
      <span className="settings-status-dot" aria-hidden="true" />
      <span className="sr-only">{label}</span>
      <span>{text}</span>
    </>
  );
  return onOpen ? (
    <button type="button" className="settings-status-pill" data-positive={positive} onClick={onOpen}>
      {content}
    </button>
  ) : (
    <span className="settings-status-pill" data-positive={positive}>
      {content}
    </span>
  );
}

export function ConfirmInline({
  label,
  title,
  message,
  confirmLabel,
  cancelLabel,
  onConfirm,
}: {
  label: string;
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm(): void;
}) {
  const [asking, setAsking] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();
  useEffect(() => {
    if (asking) cancel.current?.focus();
  }, [asking]);
  if (!asking) {
    return (
      <div className="scratchpad-actions settings-actions">
        <button type="button" className="secondary danger" onClick={() => setAsking(true)}>
          {label}
        </button>
      </div>
    );
  }
  return (
    <div
      className="settings-confirm"
      role="alertdialog"
      aria-labelledby={titleId}
      aria-describedby={messageId}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          setAsking(false);
        }
      }}
    >
      <strong id={titleId}>{title}</strong>
      <p id={messageId} className="setting-hint">
        {message}
      </p>
      <div className="settings-actions">
        <button
          type="button"
          className="secondary danger"
          onClick={() => {
            setAsking(false);
            onConfirm();
          }}
        >
          {confirmLabel}
        </button>
        <button ref={cancel} type="button" className="secondary" onClick={() => setAsking(false)}>
          {cancelLabel}
        </button>
      </div>
    </div>
  );
}
