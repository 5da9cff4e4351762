import { type KeyboardEvent, type ReactNode, useRef } from "react";

export interface WorkspaceTab {
  id: string;
  label: string;
}

export function WorkspaceTabs({
  name,
  label,
  tabs,
  active,
  onChange,
  children,
}: {
  name: string;
  label: string;
  tabs: readonly WorkspaceTab[];
  active: string;
  onChange(id: string): void;
  children: ReactNode;
}) {
  const refs = useRef(new Map<string, HTMLButtonElement>());
  const select = (index: number) => {
    const tab = tabs[(index + tabs.length) % tabs.length]!;
    onChange(tab.id);
    refs.current.get(tab.id)?.focus();
  };
  const onKeyDown = (e: KeyboardEvent, index: number) => {
    const next = { ArrowLeft: index - 1, ArrowRight: index + 1, Home: 0, End: tabs.length - 1 }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    select(next);
  };
  return (
    <div className="workspace-tabs">
      <div className="workspace-tablist" role="tablist" aria-orientation="horizontal" aria-label={label}>
        {tabs.map((tab, index) => (
          <button
            key={tab.id}
            ref={(el) => void (el ? refs.current.set(tab.id, el) : refs.current.delete(tab.id))}
            type="button"
            role="tab"
            id={`${name}-tab-${tab.id}`}
            aria-controls={`${name}-panel-${tab.id}`}
            aria-selected={tab.id === active}
            tabIndex={tab.id === active ? 0 : -1}
            className="workspace-tab"
            onClick={() => onChange(tab.id)}
            onKeyDown={(e) => onKeyDown(e, index)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div className="workspace-panel" role="tabpanel" id={`${name}-panel-${active}`} aria-labelledby={`${name}-tab-${active}`}>
        {children}
      </div>
    </div>
  );
}
