// The first-run cover: a large record button, a demonstration of dictated
// text landing in another application, the latest dictations and the week.
import { useState } from "react";
import { Icon } from "../ui/Icon";
import type { HistoryEntry } from "../library/library";
import { ActionMenu } from "../history/ActionMenu";
import { useLanguage } from "../i18n/LanguageProvider";
import { countWords, dayOf, weekWords } from "../insights/statistics";
import { impairmentDescriptionKey } from "../readiness/model";
import { DEMO_START, advanceDemo, demoRest, demoView } from "./cover";
import type { HomePageProps } from "./page-props";
import { motionAllowed, useTicking } from "./motion";
import { PermissionGuide } from "./PermissionGuide";

const SURFACES = [
  { id: "mail", label: "Mail" },
  { id: "notes", label: "Notes" },
  { id: "slack", label: "Slack" },
  { id: "safari", label: "Safari" },
] as const;
type Surface = (typeof SURFACES)[number]["id"];

export function HomeCover(props: HomePageProps & { presence: string; keys: string[] }) {
  const { t, language } = useLanguage();
  const { view, readiness, library } = props;
  const sentence = t("home.cover.demo.body");
  const [surface, setSurface] = useState<Surface>("mail");
  const moving = motionAllowed() && !view.recording;
  const [demo, setDemo] = useTicking(demoRest(sentence), (s: ReturnType<typeof demoRest>, step: number) => advanceDemo(s, sentence, step), moving, [
    sentence,
    view.recording,
  ]);
  const shown = demoView(view.recording ? demoRest(sentence) : demo, sentence);
  const seconds = Math.floor(view.elapsed);
  const now = new Date();
  const week = weekWords(library.history, now);
  const weekMost = Math.max(1, ...week.map((d) => d.words));
  const weekday = (day: number) => {
    const name = new Date(day).toLocaleDateString(language, { weekday: "short" }).replace(/\.$/, "");
    return name.charAt(0).toUpperCase() + name.slice(1);
  };
  const impairment = readiness.cloudImpairment ? impairmentDescriptionKey(readiness.cloudImpairment) : null;

  return (
    <div className="home-cover">
      <h1 className="home-cover-title">
        <em>{t("home.cover.title.lead")}</em> {t("home.cover.title.rest")}
      </h1>
      <p className="page-subtitle">{t("home.cover.subtitle")}</p>
      <div className="home-cover-grid">
        <section className="content-card home-cover-ready">
          <p className="home-chip" role="status">
            {props.presence}
          </p>
          <button
            type="button"
            className="home-cover-record"
            data-style={view.recording ? "recording" : readiness.canStart ? "breathing" : undefined}
            disabled={!view.recording && !readiness.canStart}
            aria-label={t(view.recording ? "home.record.stop" : "home.record.start")}
            aria-describedby={!view.recording && !readiness.canStart ? "home-cover-reason" : undefined}
            onClick={props.onToggleDictation}
          >
            <Icon name="mic" />
          </button>
          {!view.recording && !readiness.canStart && (
            <span id="home-cover-reason" className="sr-only">
              {props.readinessMessage}
            </span>
          )}
          {view.recording && (
            <span
              className="home-timer"
              aria-label={t("home.timer.label")}
            >{`${String(Math.floor(seconds / 60)).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`}</span>
          )}
          <span className="home-wave" data-active={view.recording ? "true" : undefined} aria-hidden="true">
            {Array.from({ length: 9 }, (_, i) => (
              <i key={i} style={view.recording ? { height: 4 + (i % 3) * 4 } : undefined} />
            ))}
          </span>
          <span className="home-keys" aria-label={t("settings.shortcut.label")}>
            {props.keys.map((k) => (
              <kbd key={k} data-pressed={demo.phase === "pressing" ? "true" : undefined}>
                {k}
              </kbd>
            ))}
          </span>
          <p className="setting-hint">{t("home.cover.hint")}</p>
          {impairment && <p className="setting-hint">{t(impairment)}</p>}
          {readiness.blocker === "microphone" && <PermissionGuide permission="microphone" platform={props.platform} />}
        </section>
        <section className="content-card home-demo">
          <div className="home-demo-frame">
            <span className="home-demo-dots" aria-hidden="true">
              <i />
              <i />
              <i />
            </span>
            <div role="tablist">
              {SURFACES.map((s) => (
                <button
                  key={s.id}
                  type="button"
                  role="tab"
                  aria-selected={surface === s.id}
                  title={t("home.cover.demo.tabHint", { app: s.label })}
                  onClick={() => {
                    setSurface(s.id);
                    setDemo(motionAllowed() ? { ...DEMO_START } : demoRest(sentence));
                  }}
                >
                  {s.label}
                </button>
              ))}
            </div>
          </div>
          <DemoSurface
            surface={surface}
            text={shown.text}
            opacity={shown.opacity}
            blink={shown.cursorBlinks}
            active={demo.phase === "speaking" || demo.phase === "typing"}
          />
          <p className="setting-hint">{t("home.cover.caption")}</p>
        </section>
      </div>
      <div className="home-cover-grid">
        <section className="content-card" aria-labelledby="home-cover-recent">
          <h2 id="home-cover-recent" className="section-title">
            {t("home.cover.recent")}
          </h2>
          {library.history.length === 0 ? (
            <div className="empty-state">
              <Icon name="clock" />
              <p className="empty-title">{t("home.cover.recent.empty")}</p>
            </div>
          ) : (
            <ul className="library-rows">
              {library.history.slice(0, 2).map((entry) => (
                <CoverEntry key={entry.id} entry={entry} now={now} onCopy={props.onCopy} onDelete={props.onDeleteEntry} />
              ))}
            </ul>
          )}
        </section>
        <section className="content-card" aria-labelledby="home-cover-usage">
          <h2 id="home-cover-usage" className="section-title">
            {t("home.cover.usage")}
          </h2>
          <div className="insights-bars">
            {week.map(({ date, words }) => (
              <div key={date} className="insights-bar" role="img" aria-label={t("home.cover.wordsDay", { day: weekday(date), count: String(words) })}>
                {words > 0 && <span className="insights-bar-words">{words}</span>}
                <span
                  className="insights-bar-fill"
                  data-empty={words === 0 ? "true" : undefined}
                  style={{ height: words > 0 ? `${Math.max(8, Math.round((words / weekMost) * 100))}%` : undefined }}
                />
                <span className="insights-bar-day">{weekday(date)}</span>
              </div>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}

function CoverEntry({ entry, now, onCopy, onDelete }: { entry: HistoryEntry; now: Date; onCopy(text: string): void; onDelete(entry: HistoryEntry): void }) {
  const { t, language } = useLanguage();
  const date = new Date(entry.date);
  const valid = !Number.isNaN(date.getTime());
  const day = valid ? (dayOf(date) === dayOf(now) ? t("history.day.today") : date.toLocaleDateString(language, { day: "numeric", month: "short" })) : "";
  const time = valid ? date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" }) : "";
  return (
    <li className="library-row">
      <Icon name="waveform" />
      <div className="library-row-text">
        <strong>{entry.text}</strong>
        <span>{[day, time, t("home.cover.words", { count: String(countWords(entry.text)) })].filter(Boolean).join(" · ")}</span>
      </div>
      <ActionMenu
        label={t("home.action.options")}
        items={[
          { id: "copy", label: t("action.button.copy"), run: () => onCopy(entry.text) },
          { id: "delete", label: t("action.button.delete"), danger: true, run: () => onDelete(entry) },
        ]}
      />
    </li>
  );
}

function DemoSurface({ surface, text, opacity, blink, active }: { surface: Surface; text: string; opacity: number; blink: boolean; active: boolean }) {
  const { t } = useLanguage();
  const label = SURFACES.find((s) => s.id === surface)!.label;
  const recipient = t("home.cover.demo.recipient");
  const body = (
    <div className="home-demo-body">
      <span className="home-wave home-wave--small" data-active={active ? "true" : undefined} aria-hidden="true">
        {Array.from({ length: 5 }, (_, i) => (
          <i key={i} />
        ))}
      </span>
      <span style={{ opacity }}>{text}</span>
      <span className="home-demo-cursor" data-blink={blink ? "true" : undefined} aria-hidden="true" />
    </div>
  );
  return (
    <div className="home-demo-surface" role="img" aria-label={t("home.cover.demo.surfaceLabel", { app: label })} data-surface={surface}>
      {surface === "mail" && (
        <>
          <p>
            {t("home.cover.demo.to")} <span className="home-demo-chip">{recipient}</span>
          </p>
          <p>
            {t("home.cover.demo.subjectLabel")} {t("home.cover.demo.subject")}
          </p>
          <p className="home-demo-toolbar" aria-hidden="true">
            <Icon name="textcase" />
            <Icon name="wand" />
            <Icon name="copy" />
            <Icon name="insert" />
          </p>
          {body}
        </>
      )}
      {surface === "notes" && (
        <>
          <strong>{t("home.cover.demo.subject")}</strong>
          <p className="setting-hint">{t("home.cover.demo.notes.date")}</p>
          {body}
        </>
      )}
      {surface === "slack" && (
        <>
          <strong>{t("home.cover.demo.slack.channel")}</strong>
          <p>
            <span className="home-demo-avatar">
              {recipient
                .split(/\s+/)
                .map((w) => w.charAt(0).toUpperCase())
                .join("")}
            </span>{" "}
            <strong>{recipient}</strong> {t("home.cover.demo.slack.message")}
          </p>
          {text === "" ? <div className="home-demo-body setting-hint">{t("home.cover.demo.slack.placeholder")}</div> : body}
        </>
      )}
      {surface === "safari" && (
        <>
          <p className="home-demo-url">{t("home.cover.demo.safari.url")}</p>
          <p>{t("home.cover.demo.safari.field")}</p>
          {body}
        </>
      )}
    </div>
  );
}
