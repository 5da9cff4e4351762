// The settings page: seven categories on a rail (a picker when narrow), a
// search over every setting, and each category's panel.
import { type CSSProperties, type ReactNode, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../ui/Icon";
import type { Page } from "../ui/navigation";
import { PagePlaceholder } from "../ui/screens";
import { useLanguage } from "../i18n/LanguageProvider";
import type { ShortcutRegistration } from "../shortcuts/registration";
import { AdvancedTab } from "./AdvancedTab";
import { AutomationTab } from "./AutomationTab";
import { type ConnectorPorts, ConnectorsTab } from "./ConnectorsTab";
import { type AccountPolicy, OPEN_ACCOUNT_POLICY } from "./account-policy";
import { AccountTab, type AccountTabProps, TeamTab } from "./AccountTab";
import { PrivacyTab, type PrivacyTabProps } from "./PrivacyTab";
import { SettingsPanel } from "../ui/blocks";
import type { Device } from "./devices";
import { GeneralTab } from "./GeneralTab";
import { OPEN_OVERRIDES, type SettingsOverrides } from "../team/policy";
import "./settings.css";
import type { MicrophoneTestBridge } from "./microphone-test";
import type { Settings } from "../library/settings";
import {
  ACCOUNT_GROUP,
  CATEGORY_ICONS,
  CATEGORY_INTRO_KEYS,
  CATEGORY_LABEL_KEYS,
  FIRST_GROUP,
  SETTINGS_CATEGORIES,
  type SettingsCategory,
  type SettingsOpenRequest,
  type SettingsSearchEntry,
  filterSettingsEntries,
  railKeyTarget,
  settingsLayout,
} from "./screen-model";
import type { CustomTransforms } from "./shortcut-settings";

export interface SettingsScreenProps {
  openRequest: SettingsOpenRequest;
  settings: Settings;
  customTransforms: CustomTransforms;
  update(patch: Partial<Settings>): void;
  updateStatus(text: string): void;
  platform: string;
  recording: boolean;
  inputDevices: readonly Device[];
  // What the selected workspace's policy locks; nothing without one.
  overrides?: SettingsOverrides;
  onRegisterShortcuts(registration: ShortcutRegistration): Promise<unknown>;
  onMicrophoneOrder(ids: string[]): void;
  onRefreshMicrophones(): void;
  onSetMouseTrigger(enabled: boolean, button: number): void;
  onResetOverlayPosition(): void;
  onSetLaunchAtLogin(on: boolean): void;
  microphoneTestBridge: MicrophoneTestBridge;
  whisperSupported: boolean;
  localModelSection?: ReactNode;
  // The account category's panel (session, account data, backup).
  accountSection?: ReactNode;
  connectors?: ConnectorPorts;
  // The account tab's actions; without them the account category shows
  // `accountSection`.
  accountTab?: Omit<AccountTabProps, "settings" | "teamPolicy">;
  privacyTab?: Pick<PrivacyTabProps, "onPurgeLocalData" | "onExportUsageJournal" | "meetingRetention">;
  // The team policy's answers for sync, local history and metrics.
  accountPolicy?: AccountPolicy;
  developerBridgeLabel: string;
  developerBridgeFresh: boolean;
  onInstallDeveloperPack?(): void;
  onCopyDeveloperInstallHint?(): void;
  onOpenSection(page: Page): void;
  canAdministerTeam?: boolean;
}

const FALLBACK_WIDTH = 1180;

// The bounding width of the surface's parent, rounded, followed on resize.
function useSurfaceWidth(surface: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(FALLBACK_WIDTH);
  useLayoutEffect(() => {
    const parent = surface.current?.parentElement;
    if (!parent) return;
    const measure = () => {
      const measured = Math.round(parent.getBoundingClientRect().width);
      setWidth(measured > 0 ? measured : FALLBACK_WIDTH);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(parent);
    return () => observer.disconnect();
  }, [surface]);
  return width;
}

function PlaceholderTab({ category }: { category: SettingsCategory }) {
  const { t } = useLanguage();
  return (
    <PagePlaceholder icon={category === "connectors" ? "grid" : category === "privacy" ? "contrast" : "people"} title={t(CATEGORY_LABEL_KEYS[category])} />
  );
}

function SearchResults({ query, results, onChoose }: { query: string; results: SettingsSearchEntry[]; onChoose(entry: SettingsSearchEntry): void }) {
  const { t } = useLanguage();
  const status =
    results.length === 0
      ? t("settings.search.empty.title", { query })
      : results.length === 1
        ? t("settings.search.resultsOne", { count: 1, query })
        : t("settings.search.resultsMany", { count: results.length, query });
  return (
    <section className="settings-search-results">
      <p id="settings-search-status" role="status" className={results.length === 0 ? "sr-only" : "setting-hint"}>
        {status}
      </p>
      {results.length === 0 ? (
        <div className="empty-state">
          <Icon name="search" />
          <strong>{t("settings.search.empty.title", { query })}</strong>
          <span>{t("settings.search.empty.hint")}</span>
        </div>
      ) : (
        <ul className="settings-search-list">
          {results.map((entry) => (
            <li key={entry.id}>
              <button type="button" className="settings-search-result" data-entry={entry.id} onClick={() => onChoose(entry)}>
                <strong>{t(entry.titleKey)}</strong>
                <span className="settings-search-path">{`${t(CATEGORY_LABEL_KEYS[entry.category])} · ${t(entry.sectionKey)}`}</span>
                {entry.descriptionKey && <span className="setting-hint">{t(entry.descriptionKey)}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function SettingsScreen(props: SettingsScreenProps) {
  const { t } = useLanguage();
  const surface = useRef<HTMLDivElement>(null);
  const width = useSurfaceWidth(surface);
  const layout = settingsLayout(width);
  const [category, setCategory] = useState<SettingsCategory>(props.openRequest.tab ?? "general");
  const [query, setQuery] = useState("");
  const [pendingFocus, setPendingFocus] = useState<string | null>(null);
  const [searchHost, setSearchHost] = useState<HTMLElement | null>(null);
  const lastNonce = useRef(props.openRequest.nonce);
  const firstCategory = useRef(true);
  const railButtons = useRef(new Map<SettingsCategory, HTMLButtonElement>());

  useLayoutEffect(() => {
    setSearchHost(document.getElementById("page-header-actions"));
  }, []);

  useEffect(() => {
    if (props.openRequest.nonce === lastNonce.current) return;
    lastNonce.current = props.openRequest.nonce;
    setCategory(props.openRequest.tab ?? "general");
    setQuery("");
  }, [props.openRequest]);

  useEffect(() => {
    if (firstCategory.current) {
      firstCategory.current = false;
      return;
    }
    surface.current?.scrollIntoView?.({ block: "start" });
  }, [category]);

  const searching = query.trim() !== "";
  useEffect(() => {
    if (!pendingFocus || searching) return;
    const target = document.getElementById(pendingFocus);
    setPendingFocus(null);
    target?.focus();
  }, [pendingFocus, category, searching]);

  const show = (next: SettingsCategory, focusTab = false) => {
    setCategory(next);
    if (focusTab) railButtons.current.get(next)?.focus();
  };

  const search = (
    <form className="settings-search" role="search" onSubmit={(e) => e.preventDefault()}>
      <Icon name="search" />
      <input
        id="settings-search-field"
        type="search"
        value={query}
        placeholder={t("settings.search.placeholder")}
        aria-label={t("settings.search.label")}
        title={t("settings.search.hint")}
        aria-describedby={searching ? "settings-search-status" : undefined}
        onChange={(e) => setQuery(e.target.value)}
      />
      {searching && (
        <button type="button" className="icon-button" aria-label={t("settings.search.clear")} onClick={() => setQuery("")}>
          <Icon name="close" />
        </button>
      )}
    </form>
  );

  const railItem = (c: SettingsCategory) => (
    <button
      key={c}
      ref={(el) => {
        if (el) railButtons.current.set(c, el);
        else railButtons.current.delete(c);
      }}
      type="button"
      role="tab"
      id={`settings-tab-${c}`}
      aria-controls={`settings-panel-${c}`}
      aria-selected={c === category}
      tabIndex={c === category ? 0 : -1}
      title={t(CATEGORY_INTRO_KEYS[c])}
      className="settings-rail-item"
      onClick={() => show(c)}
    >
      <SettingsTabTile category={c} side={24} />
      <span>{t(CATEGORY_LABEL_KEYS[c])}</span>
    </button>
  );

  const editing = {
    settings: props.settings,
    customTransforms: props.customTransforms,
    update: props.update,
    updateStatus: props.updateStatus,
    onRegisterShortcuts: props.onRegisterShortcuts,
  };
  const overrides = props.overrides ?? OPEN_OVERRIDES;
  let panel: ReactNode;
  if (category === "general") {
    panel = (
      <GeneralTab
        {...editing}
        inputDevices={props.inputDevices}
        recording={props.recording}
        overrides={overrides}
        onMicrophoneOrder={props.onMicrophoneOrder}
        onRefreshMicrophones={props.onRefreshMicrophones}
        onSetLaunchAtLogin={props.onSetLaunchAtLogin}
        onSetMouseTrigger={props.onSetMouseTrigger}
        onResetOverlayPosition={props.onResetOverlayPosition}
      />
    );
  } else if (category === "automation") {
    panel = <AutomationTab {...editing} />;
  } else if (category === "advanced") {
    panel = (
      <AdvancedTab
        settings={props.settings}
        update={props.update}
        recording={props.recording}
        inputDevices={props.inputDevices}
        onMicrophoneOrder={props.onMicrophoneOrder}
        localModelSection={props.localModelSection}
        whisperSupported={props.whisperSupported}
        microphoneTestBridge={props.microphoneTestBridge}
        onInstallDeveloperPack={props.onInstallDeveloperPack}
        onCopyDeveloperInstallHint={props.onCopyDeveloperInstallHint}
        developerBridgeLabel={props.developerBridgeLabel}
        developerBridgeFresh={props.developerBridgeFresh}
        onOpenSection={props.onOpenSection}
        canAdministerTeam={props.canAdministerTeam}
        overrides={overrides}
      />
    );
  } else if (category === "connectors" && props.connectors) {
    panel = <ConnectorsTab {...editing} {...props.connectors} platform={props.platform} />;
  } else if (category === "account" && props.accountTab) {
    panel = <AccountTab {...props.accountTab} settings={props.settings} teamPolicy={props.accountPolicy ?? OPEN_ACCOUNT_POLICY} />;
  } else if (category === "team") {
    panel = <TeamTab onOpenTeam={() => props.onOpenSection("team")} />;
  } else if (category === "privacy" && props.privacyTab) {
    panel = (
      <PrivacyTab
        {...props.privacyTab}
        settings={props.settings}
        update={props.update}
        recording={props.recording}
        teamPolicy={props.accountPolicy ?? OPEN_ACCOUNT_POLICY}
      />
    );
  } else if (category === "account" && props.accountSection) {
    panel = props.accountSection;
  } else {
    panel = <PlaceholderTab category={category} />;
  }

  const style = { "--settings-page-width": `${layout.pageWidth}px`, "--settings-column-width": `${layout.columnWidth}px` } as CSSProperties;
  return (
    <div ref={surface} className="settings-surface" data-compact={layout.compact ? "true" : "false"} data-columns={layout.columns} style={style}>
      {searchHost ? createPortal(search, searchHost) : search}
      {layout.compact && (
        <select
          className="settings-tab-menu"
          aria-label={t("settings.picker.category")}
          value={category}
          onChange={(e) => show(e.target.value as SettingsCategory)}
        >
          {SETTINGS_CATEGORIES.map((c) => (
            <option key={c} value={c}>
              {t(CATEGORY_LABEL_KEYS[c])}
            </option>
          ))}
        </select>
      )}
      <div className="settings-body">
        {!layout.compact && (
          <div
            className="settings-rail"
            role="tablist"
            aria-orientation="vertical"
            aria-label={t("settings.picker.category")}
            onKeyDown={(e) => {
              const target = railKeyTarget(category, e.key);
              if (!target) return;
              e.preventDefault();
              show(target, true);
            }}
          >
            {FIRST_GROUP.map(railItem)}
            <p className="settings-rail-group">{t("settings.group.account")}</p>
            {ACCOUNT_GROUP.map(railItem)}
          </div>
        )}
        <div className="settings-main">
          {searching ? (
            <SearchResults
              query={query.trim()}
              results={filterSettingsEntries(query, t)}
              onChoose={(entry) => {
                setQuery("");
                setCategory(entry.category);
                setPendingFocus(entry.anchor);
              }}
            />
          ) : (
            <>
              <header className="settings-tab-header">
                <SettingsTabTile category={category} side={44} />
                <div>
                  <h2 id={layout.compact ? `settings-tab-${category}` : undefined}>{t(CATEGORY_LABEL_KEYS[category])}</h2>
                  <p>{t(CATEGORY_INTRO_KEYS[category])}</p>
                </div>
              </header>
              <div className="settings-columns">
                <SettingsPanel category={category}>{panel}</SettingsPanel>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}

// A category's square tile: its pictogram on the accent tint, sized by the
// side it is given.
function SettingsTabTile({ category, side }: { category: SettingsCategory; side: number }) {
  return (
    <span className="settings-tab-tile" aria-hidden="true" style={{ width: side, height: side, fontSize: Math.round(side * 0.62) }} data-category={category}>
      <Icon name={CATEGORY_ICONS[category]} />
    </span>
  );
}
