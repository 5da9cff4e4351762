// The automation category: the shortcut slots and the voice command section.
import { useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingRow, SettingsField, SettingsFold, SettingsSection } from "../ui/blocks";
import { effectiveTriggerWords, splitTriggerWords } from "./devices";
import { COMMAND_PREVIEW_LIFETIMES } from "../library/settings";
import type { ListSlot } from "./shortcut-settings";
import { type ShortcutEditing, ShortcutSlotEditor } from "./ShortcutFields";

const SLOTS: ReadonlyArray<[ListSlot, string, string?]> = [
  ["copy", "settings.shortcuts.copyLabel"],
  ["paste", "settings.shortcuts.pasteLabel", "settings.shortcuts.pasteDetail"],
  ["handsFree", "settings.shortcuts.handsFreeLabel", "settings.shortcuts.handsFreeDetail"],
  ["scratchpad", "settings.shortcuts.scratchpadLabel"],
  ["voiceCommand", "settings.shortcuts.voiceCommandLabel"],
];

const LIFETIME_KEYS: Readonly<Record<number, string>> = {
  1: "settings.commandPreview.minute1",
  5: "settings.commandPreview.minutes5",
  10: "settings.commandPreview.minutes10",
  30: "settings.commandPreview.minutes30",
};

// Keeps the text as typed; the list is stored on Enter or when the field is
// left, so that typing never restarts anything per key.
function TriggerWordsField({ words, onCommit }: { words: readonly string[]; onCommit(words: string[]): void }) {
  const { t } = useLanguage();
  const joined = words.join(", ");
  const [text, setText] = useState(joined);
  useEffect(() => setText(joined), [joined]);
  const commit = () => {
    const next = splitTriggerWords(text);
    if (next.join("\u0000") !== words.join("\u0000")) onCommit(next);
  };
  return (
    <input
      type="text"
      value={text}
      placeholder={t("settings.voiceCommand.triggers.placeholder")}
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

export function AutomationTab(props: ShortcutEditing) {
  const { t } = useLanguage();
  const { settings: s, update } = props;
  const spoken = effectiveTriggerWords([]).slice(0, 3).join(t("settings.voiceCommand.triggerSeparator"));
  return (
    <>
      <SettingsSection anchor="settings-anchor-shortcuts" icon="command" title={t("settings.shortcuts.title")} subtitle={t("settings.shortcuts.subtitle")}>
        {SLOTS.map(([slot, labelKey, hintKey]) => (
          <SettingRow
            key={slot}
            label={t(labelKey)}
            hint={hintKey ? t(hintKey) : undefined}
            control={<ShortcutSlotEditor slot={slot} label={t(labelKey)} {...props} />}
          />
        ))}
      </SettingsSection>
      <SettingsSection
        anchor="settings-anchor-voice-command"
        icon="wand"
        title={t("settings.voiceCommand.title")}
        subtitle={t("settings.voiceCommand.subtitleShort")}
      >
        <SettingsField
          label={t("settings.voiceCommand.triggers")}
          hint={t("settings.voiceCommand.triggers.detail")}
          control={<TriggerWordsField words={s.commandTriggerWords} onCommit={(words) => update({ commandTriggerWords: words })} />}
        />
        <SettingRow
          label={t("settings.commandPreview.lifetime")}
          hint={t("settings.commandPreview.lifetime.detail")}
          control={
            <select
              aria-label={t("settings.commandPreview.lifetime")}
              value={s.commandPreviewLifetimeMinutes}
              onChange={(e) => update({ commandPreviewLifetimeMinutes: Number(e.target.value) })}
            >
              {COMMAND_PREVIEW_LIFETIMES.map((m) => (
                <option key={m} value={m}>
                  {t(LIFETIME_KEYS[m]!)}
                </option>
              ))}
            </select>
          }
        />
        <SettingsFold label={t("settings.voiceCommand.howLabel")}>
          <p className="setting-hint">{t("settings.voiceCommand.shortcutBullet")}</p>
          <p className="setting-hint">{t("settings.voiceCommand.gestureBullet")}</p>
          <p className="setting-hint">{t("settings.voiceCommand.spokenBullet", { triggers: spoken })}</p>
          <p className="setting-hint">{t("settings.voiceCommand.examplesLabel")}</p>
          {["exampleBullets", "exampleTranslate", "exampleShorter", "exampleProofread"].map((key) => (
            <p key={key} className="setting-hint">
              {t("settings.voiceCommand.exampleQuoted", { example: t(`settings.voiceCommand.${key}`) })}
            </p>
          ))}
        </SettingsFold>
      </SettingsSection>
    </>
  );
}
