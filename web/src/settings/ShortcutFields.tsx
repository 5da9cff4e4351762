// The dictation shortcut field, the slot editors and the trigger rows.
import { useEffect, useRef, useState } from "react";
import { Icon } from "../ui/Icon";
import { useLanguage } from "../i18n/LanguageProvider";
import type { ShortcutRegistration } from "../shortcuts/registration";
import { shortcutDisplayText } from "../shortcuts/vocabulary";
import { SettingRow, SettingToggle, SettingsField, SettingsSection } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import type { Settings, ShortcutMode } from "../library/settings";
import {
  type CustomTransforms,
  type ListSlot,
  MAX_SLOT_COMBINATIONS,
  checkDictationShortcut,
  checkNewCombination,
  mouseButtonFromField,
  removeCombination,
  shortcutSlotSettingKeys,
  shortcutVerdictText,
} from "./shortcut-settings";

export interface ShortcutEditing {
  settings: Settings;
  customTransforms: CustomTransforms;
  update(patch: Partial<Settings>): void;
  updateStatus(text: string): void;
  onRegisterShortcuts(registration: ShortcutRegistration): Promise<unknown>;
}

export function DictationShortcutField({ settings, customTransforms, update, updateStatus, onRegisterShortcuts }: ShortcutEditing) {
  const { t, language } = useLanguage();
  const shown = shortcutDisplayText(settings.shortcut, language);
  const [text, setText] = useState(shown);
  const [busy, setBusy] = useState(false);
  useEffect(() => setText(shown), [shown]);

  const apply = async () => {
    const checked = checkDictationShortcut(text, settings, customTransforms, language);
    if (checked.kind === "unchanged") {
      setText(shown);
      return;
    }
    if (checked.kind === "refused") {
      updateStatus(shortcutVerdictText(checked.refusal, t));
      setText(shown);
      return;
    }
    setBusy(true);
    try {
      await onRegisterShortcuts(checked.accepted.registration);
      update(checked.accepted.fields);
      updateStatus(t("settings.toast.shortcutSaved"));
    } catch (error) {
      updateStatus(errorText(error, t));
      setText(shown);
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsField
      label={t("settings.shortcut.label")}
      hint={t("settings.shortcut.hint.windows")}
      control={
        <input
          type="text"
          className="shortcut-input"
          value={text}
          disabled={busy}
          aria-label={t("settings.shortcut.aria")}
          onChange={(e) => setText(e.target.value)}
          onBlur={() => void apply()}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void apply();
            } else if (e.key === "Escape") {
              e.preventDefault();
              setText(shown);
            }
          }}
        />
      }
    />
  );
}

export function ShortcutSlotEditor({ slot, label, ...editing }: ShortcutEditing & { slot: ListSlot; label: string }) {
  const { settings, customTransforms, update, updateStatus, onRegisterShortcuts } = editing;
  const { t, language } = useLanguage();
  const combinations = settings[shortcutSlotSettingKeys[slot]];
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const count = combinations.length;
  useEffect(() => {
    setText("");
    setAdding(false);
  }, [count]);
  useEffect(() => {
    if (adding) input.current?.focus();
  }, [adding]);

  const register = async (fields: Partial<Settings>, registration: ShortcutRegistration, onSaved: () => void) => {
    setBusy(true);
    try {
      await onRegisterShortcuts(registration);
      update(fields);
      updateStatus(t("settings.toast.shortcutSaved"));
      onSaved();
    } catch (error) {
      updateStatus(errorText(error, t));
    } finally {
      setBusy(false);
    }
  };

  const add = () => {
    const checked = checkNewCombination(text, settings, slot, customTransforms, language);
    if ("refusal" in checked) {
      updateStatus(shortcutVerdictText(checked.refusal, t));
      setText("");
      return;
    }
    void register(checked.accepted.fields, checked.accepted.registration, () => setText(""));
  };

  return (
    <div className="shortcut-slot" role="group" aria-label={label}>
      <div className="shortcut-chips">
        {combinations.map((combination, index) => (
          <span key={`${combination}-${index}`} className="shortcut-chip">
            <kbd>{shortcutDisplayText(combination, language)}</kbd>
            <button
              type="button"
              className="icon-button"
              aria-label={t("settings.shortcut.remove")}
              disabled={busy}
              onClick={() => {
                const removed = removeCombination(settings, slot, index, customTransforms);
                void register(removed.fields, removed.registration, () => undefined);
              }}
            >
              <Icon name="close" />
            </button>
          </span>
        ))}
        {count === 0 && !adding && <span className="setting-hint">{t("settings.shortcuts.none")}</span>}
      </div>
      {count < MAX_SLOT_COMBINATIONS && !adding && (
        <button type="button" className="secondary combo-add-button" onClick={() => setAdding(true)}>
          <Icon name="plus" /> {t("settings.shortcut.add")}
        </button>
      )}
      {count < MAX_SLOT_COMBINATIONS && adding && (
        <div className="shortcut-add">
          <input
            ref={input}
            type="text"
            value={text}
            placeholder="Ctrl+Alt+K"
            aria-label={label}
            disabled={busy}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                add();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setText("");
                setAdding(false);
              }
            }}
          />
          <button type="button" className="secondary" disabled={busy || text.trim() === ""} onClick={add}>
            {t("settings.shortcut.add")}
          </button>
        </div>
      )}
    </div>
  );
}

const MODES: readonly ShortcutMode[] = ["toggle", "hold", "holdOrDoubleTap"];

// The number field keeps what is typed and stores on Enter or when it loses
// the focus, so that the native mouse hook is not restarted per key.
function MouseButtonField({ settings, disabled, onCommit }: { settings: Settings; disabled: boolean; onCommit(button: number): void }) {
  const { t } = useLanguage();
  const shown = String(settings.mouseTriggerButton + 1);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    const button = mouseButtonFromField(text);
    if (button === null || button === settings.mouseTriggerButton) {
      setText(shown);
      return;
    }
    onCommit(button);
  };
  return (
    <input
      type="number"
      min={3}
      max={32}
      value={text}
      disabled={disabled}
      aria-label={t("settings.trigger.mouseButton", { number: shown })}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        }
      }}
    />
  );
}

export function TriggerSection({
  settings,
  update,
  onSetMouseTrigger,
}: {
  settings: Settings;
  update(patch: Partial<Settings>): void;
  onSetMouseTrigger(enabled: boolean, button: number): void;
}) {
  const { t } = useLanguage();
  const setMouse = (enabled: boolean, button: number) => {
    update({ mouseTriggerEnabled: enabled, mouseTriggerButton: button });
    onSetMouseTrigger(enabled, button);
  };
  const modeLabel = (mode: ShortcutMode) => t(`settings.shortcut.${mode}`);
  return (
    <SettingsSection anchor="settings-anchor-trigger" icon="command" title={t("settings.trigger.panelTitle")} subtitle={t("settings.trigger.subtitleShort")}>
      <SettingRow
        label={t("settings.shortcut.modeAria")}
        value={settings.shortcutMode === "holdOrDoubleTap" ? undefined : modeLabel(settings.shortcutMode)}
        hint={settings.shortcutMode === "holdOrDoubleTap" ? t("settings.shortcut.holdOrDoubleTap.detail") : undefined}
        control={
          <select
            aria-label={t("settings.shortcut.modeAria")}
            value={settings.shortcutMode}
            onChange={(e) => update({ shortcutMode: e.target.value as ShortcutMode })}
          >
            {MODES.map((mode) => (
              <option key={mode} value={mode}>
                {modeLabel(mode)}
              </option>
            ))}
          </select>
        }
      />
      <SettingToggle
        label={t("settings.trigger.mouse")}
        hint={t("settings.trigger.mouse.detail")}
        on={settings.mouseTriggerEnabled}
        onChange={(on) => setMouse(on, settings.mouseTriggerButton)}
      />
      <SettingRow
        label={t("settings.trigger.mouseButtonLabel")}
        hint={t("settings.trigger.mouseDetail")}
        control={
          <MouseButtonField
            settings={settings}
            disabled={!settings.mouseTriggerEnabled}
            onCommit={(button) => setMouse(settings.mouseTriggerEnabled, button)}
          />
        }
      />
    </SettingsSection>
  );
}
