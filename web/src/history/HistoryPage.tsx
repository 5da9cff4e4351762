// The history tab: search and filters, day groups and one row per entry with
// its raw text, copy, playback, star and more actions.
import { useEffect, useMemo, useRef, useState } from "react";
import { Icon } from "../ui/Icon";
import type { HistoryEntry, Library } from "../library/library";
import { RestoreConfirmation } from "../ui/RestoreConfirmation";
import type { Backup } from "../library/backup";
import { useLanguage } from "../i18n/LanguageProvider";
import type { HistoryActions } from "./actions";
import { ActionMenu, type MenuItem } from "./ActionMenu";
import {
  INITIAL_FILTER,
  applicationList,
  applicationNameOf,
  dayLabel,
  filterHistory,
  glyphOf,
  groupByDay,
  hasLinks,
  isClampable,
  isFilterActive,
  isImproved,
  withoutExe,
} from "./model";
import "./history.css";

export interface HistoryPageProps {
  library: Library;
  audioFiles: ReadonlySet<string>;
  actions: HistoryActions;
  now(): Date;
  onOpenHome(): void;
  onError(text: string): void;
  errorText(error: unknown): string;
  // The library backup, whose export and import the toolbar's menu offers.
  backup?: Backup | null;
  // Set to ask for the focus in the search field; told once it took it.
  searchFocusRequest?: number;
  onSearchFocused?(): void;
}

const COPY_MARK_MS = 1800;

export function HistoryPage(props: HistoryPageProps) {
  const { t, language } = useLanguage();
  const { library, audioFiles, actions } = props;
  const [filter, setFilter] = useState(INITIAL_FILTER);
  const [showRaw, setShowRaw] = useState<ReadonlySet<string>>(new Set());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [copied, setCopied] = useState<string | null>(null);
  const [playing, setPlaying] = useState<string | null>(null);
  const player = useRef<{ id: string; audio: HTMLAudioElement; url: string } | null>(null);
  const search = useRef<HTMLInputElement>(null);
  const { searchFocusRequest, onSearchFocused } = props;
  useEffect(() => {
    if (!searchFocusRequest) return;
    search.current?.focus();
    onSearchFocused?.();
  }, [searchFocusRequest, onSearchFocused]);

  const applications = useMemo(() => applicationList(library.history, language), [library.history, language]);
  const passing = useMemo(() => filterHistory(library.history, filter, applications), [library.history, filter, applications]);
  const groups = useMemo(() => groupByDay(passing), [passing]);

  useEffect(() => {
    if (copied === null) return;
    const timer = window.setTimeout(() => setCopied((c) => (c === copied ? null : c)), COPY_MARK_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const stopPlayback = () => {
    const current = player.current;
    if (!current) return;
    current.audio.pause();
    URL.revokeObjectURL(current.url);
    player.current = null;
    setPlaying(null);
  };
  useEffect(() => stopPlayback, []);

  const play = async (entry: HistoryEntry) => {
    if (player.current?.id === entry.id) {
      stopPlayback();
      return;
    }
    stopPlayback();
    setPlaying(entry.id);
    // A refused source both rejects play() and fires the element's error:
    // the user hears of it once.
    let failed = false;
    const fail = (text: string) => {
      if (failed) return;
      failed = true;
      stopPlayback();
      setPlaying(null);
      props.onError(text);
    };
    try {
      const bytes = await actions.loadAudio(entry.audioFile!);
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "audio/wav" }));
      const audio = new Audio(url);
      player.current = { id: entry.id, audio, url };
      audio.onended = stopPlayback;
      audio.onerror = () => fail(props.errorText({ code: "unknown", message: t("history.audio.playFailed") }));
      await audio.play();
    } catch (error) {
      fail(props.errorText(error));
    }
  };

  const toggle = (set: ReadonlySet<string>, id: string) => {
    const next = new Set(set);
    if (!next.delete(id)) next.add(id);
    return next;
  };

  const backup = props.backup;
  const libraryMenu = backup && (
    <ActionMenu
      label={t("history.action.libraryMenuAria")}
      items={[
        { id: "export", label: t("history.action.exportLibrary"), run: () => void backup.exportBackup() },
        { id: "import", label: t("history.action.importLibrary"), run: () => void backup.importBackup() },
      ]}
    />
  );
  const backupState = backup && (
    <>
      {backup.message !== "" && (
        <p className="setting-hint history-backup-message" role="status">
          {backup.message}
        </p>
      )}
      <RestoreConfirmation backup={backup} />
    </>
  );

  if (library.history.length === 0) {
    // A new computer starts without history: the import stays at hand.
    return (
      <section className="history" aria-label={t("nav.section.history")}>
        {libraryMenu && <div className="history-toolbar history-toolbar--end">{libraryMenu}</div>}
        {backupState}
        <div className="empty-state">
          <Icon name="clock" />
          <p className="empty-title">{t("history.empty.title")}</p>
          <p className="empty-detail">{t("history.empty.detail")}</p>
          <button type="button" className="primary" onClick={props.onOpenHome}>
            {t("history.empty.action")}
          </button>
        </div>
      </section>
    );
  }

  const count = passing.length;
  return (
    <section className="history" aria-label={t("nav.section.history")}>
      <div className="history-toolbar">
        <label className="search-field">
          <Icon name="search" />
          <input
            ref={search}
            type="search"
            value={filter.query}
            aria-label={t("history.search.aria")}
            placeholder={t("history.search.dictationsPlaceholder")}
            onChange={(e) => setFilter({ ...filter, query: e.target.value })}
          />
        </label>
        {applications.length > 0 && (
          <select
            aria-label={t("history.filter.appMenuAria")}
            value={applications.includes(filter.application) ? filter.application : "all"}
            onChange={(e) => setFilter({ ...filter, application: e.target.value })}
          >
            <option value="all">{t("history.filter.appMenu", { name: t("history.filter.anyApp") })}</option>
            {applications.map((name) => (
              <option key={name} value={name}>
                {t("history.filter.appMenu", { name: withoutExe(name) })}
              </option>
            ))}
          </select>
        )}
        <div className="segmented" role="radiogroup" aria-label={t("history.filter.scopeAria")}>
          {[false, true].map((only) => (
            <button
              key={String(only)}
              type="button"
              role="radio"
              aria-checked={filter.flaggedOnly === only}
              onClick={() => setFilter({ ...filter, flaggedOnly: only })}
            >
              {t(only ? "history.filter.scopeFavorites" : "history.filter.scopeAll")}
            </button>
          ))}
        </div>
        <span className="history-count" aria-live="polite">
          {t(new Intl.PluralRules(language).select(count) === "one" ? "history.count.dictationsOne" : "history.count.dictationsMany", { count: String(count) })}
        </span>
        {libraryMenu}
      </div>
      {backupState}

      {count === 0 ? (
        <div className="empty-state">
          <Icon name="search" />
          <p className="empty-detail">
            {filter.query.trim() !== "" ? t("history.empty.noMatch", { query: filter.query.trim() }) : t("history.empty.noResultDetail")}
          </p>
          {isFilterActive(filter) && (
            <button type="button" className="secondary" onClick={() => setFilter(INITIAL_FILTER)}>
              {t("history.action.resetFilters")}
            </button>
          )}
        </div>
      ) : (
        groups.map((group) => (
          <section
            key={group.day ?? "undated"}
            className="history-day"
            aria-label={group.day === null ? t("history.day.undated") : dayLabel(group.day, props.now(), language, t)}
          >
            <h3 className="history-day-title">
              {group.day === null ? t("history.day.undated") : dayLabel(group.day, props.now(), language, t)}
              <span className="history-day-count">{group.entries.length}</span>
            </h3>
            <ul className="library-rows">
              {group.entries.map((entry) => (
                <HistoryRow
                  key={entry.id}
                  entry={entry}
                  raw={showRaw.has(entry.id)}
                  expanded={expanded.has(entry.id)}
                  copied={copied === entry.id}
                  playing={playing === entry.id}
                  audioPresent={typeof entry.audioFile === "string" && audioFiles.has(entry.audioFile)}
                  onToggleRaw={() => setShowRaw(toggle(showRaw, entry.id))}
                  onToggleExpanded={() => setExpanded(toggle(expanded, entry.id))}
                  onCopy={() => void actions.copy(entry).then(() => setCopied(entry.id))}
                  onPlay={() => void play(entry)}
                  actions={actions}
                />
              ))}
            </ul>
          </section>
        ))
      )}
    </section>
  );
}

function HistoryRow(props: {
  entry: HistoryEntry;
  raw: boolean;
  expanded: boolean;
  copied: boolean;
  playing: boolean;
  audioPresent: boolean;
  onToggleRaw(): void;
  onToggleExpanded(): void;
  onCopy(): void;
  onPlay(): void;
  actions: HistoryActions;
}) {
  const { t, language } = useLanguage();
  const { entry, actions } = props;
  const stored = applicationNameOf(entry);
  const name = stored === "" ? t("history.row.noApp") : withoutExe(stored);
  const improved = isImproved(entry);
  const text = props.raw && improved ? entry.rawText! : entry.text;
  const clampable = isClampable(text);
  const date = new Date(entry.date);
  const time = Number.isNaN(date.getTime()) ? "" : date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  const duration = typeof entry.duration === "number" && entry.duration > 0 ? Math.max(1, Math.round(entry.duration)) : 0;
  const items: MenuItem[] = [];
  const { openInScratchpad } = actions;
  if (openInScratchpad) items.push({ id: "openInScratchpad", label: t("history.row.openInScratchpad"), run: () => openInScratchpad(entry) });
  if (hasLinks(entry.text)) items.push({ id: "fetchLinks", label: t("history.row.fetchLinks"), run: () => void actions.fetchLinkTitles(entry) });
  if (improved) items.push({ id: "undoAi", label: t("history.row.undoAi"), run: () => actions.undoImprovement(entry) });
  if (typeof entry.rawText === "string" && entry.rawText.trim() !== "")
    items.push({ id: "reapplyAi", label: t("history.row.reapplyAi"), run: () => void actions.reapplyImprovement(entry) });
  if (props.audioPresent) items.push({ id: "exportAudio", label: t("history.row.exportAudio"), run: () => void actions.exportAudio(entry) });
  items.push({ id: "delete", label: t("action.button.delete"), danger: true, run: () => void actions.remove(entry) });

  return (
    <li className="history-row" data-entry={entry.id}>
      <span className="history-glyph" aria-hidden="true">
        {glyphOf(name)}
      </span>
      <div className="history-row-body">
        <div className="history-row-meta">
          <strong>{name}</strong>
          {time !== "" && <span>{time}</span>}
          {duration > 0 && <span>{t("history.row.recordedFor", { count: String(duration) })}</span>}
          {entry.flagged === true && (
            <span className="history-badge">
              <Icon name="starFilled" /> {t("history.row.favoriteBadge")}
            </span>
          )}
        </div>
        <p className="history-row-text" data-clamped={clampable && !props.expanded ? "true" : undefined}>
          {text}
        </p>
        <div className="history-row-switches">
          {improved && (
            <>
              <span className="history-badge">{t("history.row.improvedBadge")}</span>
              <button
                type="button"
                className="link-button"
                title={t(props.raw ? "history.row.showPolishedHelp" : "history.row.showRawHelp")}
                onClick={props.onToggleRaw}
              >
                {t(props.raw ? "history.row.showImproved" : "history.row.showRaw")}
              </button>
            </>
          )}
          {clampable && (
            <button type="button" className="link-button" onClick={props.onToggleExpanded}>
              {t(props.expanded ? "history.action.collapse" : "history.action.expandMore")}
            </button>
          )}
        </div>
      </div>
      <div className="history-row-actions">
        <button type="button" className="secondary" aria-label={t("history.action.copyDictation")} onClick={props.onCopy}>
          <Icon name={props.copied ? "check" : "copy"} /> {t("history.action.copyShort")}
        </button>
        {props.audioPresent && (
          <button
            type="button"
            className="icon-button"
            aria-pressed={props.playing}
            aria-label={t(props.playing ? "history.row.pauseAudio" : "history.row.playAudio")}
            onClick={props.onPlay}
          >
            <Icon name={props.playing ? "minus" : "waveform"} />
          </button>
        )}
        <button
          type="button"
          className="icon-button"
          aria-pressed={entry.flagged === true}
          aria-label={t(entry.flagged === true ? "history.row.unflag" : "history.row.flag")}
          onClick={() => actions.toggleFlag(entry)}
        >
          <Icon name={entry.flagged === true ? "starFilled" : "star"} />
        </button>
        <ActionMenu label={t("history.row.moreActions")} items={items} />
      </div>
    </li>
  );
}
