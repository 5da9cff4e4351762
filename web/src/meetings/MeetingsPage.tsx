// The meetings page: the live banner while a meeting is recorded, the list
// with its search, the selected meeting's detail, and the capture sheet.
import { memo, useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { type Translate, formatPositional } from "../i18n/translate";
import { SheetDialog } from "../ui/blocks";
import { Icon } from "../ui/Icon";
import { errorText } from "../ui/error-text";
import type { StartRequest } from "./capture-controller";
import { EXPORT_FORMATS, exportMeeting, exportMeetingAudio } from "./exports";
import {
  CONSENT_BASES,
  type ConsentBasis,
  type MeetingRecord,
  type MeetingSourceKind,
  findParticipant,
  makeConsent,
  meetingDurationSeconds,
  participantDisplayName,
  plainTranscript,
  privacyWarnings,
} from "./record";
import { meetingsMatching, warmMeetingsSearch } from "./search";
import { type CloudGate, MeetingQuestionRefused, type SlackPostResult, questionAvailability, slackAvailability } from "./sharing";
import { type CalendarSource, MAX_ATTENDEE_NAMES, nearestEvent, suggestEvent } from "./calendar";
import type { AppErrorRecord } from "../shell";
import "./meetings.css";

export interface MeetingsPageProps {
  meetings: readonly MeetingRecord[];
  recording: boolean;
  finalizing: boolean;
  recordingSource: MeetingSourceKind | null;
  unavailable: boolean;
  message: string | null;
  diarizationError: AppErrorRecord | null;
  captureFailure: AppErrorRecord | null;
  capabilities: { microphoneCapture: boolean; systemAudioCapture: boolean; meetingDiarization: boolean };
  localModelReady: boolean;
  sheetOpen: boolean;
  onSheetOpen(open: boolean): void;
  onStart(request: StartRequest): Promise<void>;
  onStop(): Promise<void>;
  onCancel(): Promise<void>;
  onRename(meeting: MeetingRecord, participantId: string, name: string): Promise<void>;
  onDeleteAudio(meeting: MeetingRecord): Promise<void>;
  onCopy(text: string): Promise<void>;
  calendarSource?: CalendarSource | null;
  calendarMessage?: string | null;
  onImportCalendar?(): Promise<void>;
  onClearCalendar?(): Promise<void>;
  sharing?: SharingPort;
}

// Sending a meeting off the machine (chat webhook, questions).
export interface SharingPort {
  gate: CloudGate;
  webhookStored(): Promise<boolean>;
  saveWebhook(text: string): Promise<boolean>;
  clearWebhook(): Promise<void>;
  post(meeting: MeetingRecord, labels: { decisions: string; actions: string; startedAt: string }): Promise<SlackPostResult>;
  ask(question: string, meeting: MeetingRecord): Promise<string>;
}

const CAPTURE_SOURCES: readonly MeetingSourceKind[] = ["microphone", "systemAudio", "microphoneAndSystemAudio"];

export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

// One formatter per language: making one costs more than formatting a date,
// and the list formats one per meeting.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function formatDate(iso: string, language: string): string {
  const ms = Date.parse(iso);
  if (!Number.isFinite(ms)) return iso;
  let format = dateFormats.get(language);
  if (!format) dateFormats.set(language, (format = new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "short" })));
  return format.format(ms);
}

export type CaptureBlocker = "model" | "microphone" | "systemAudio" | "consent" | null;

export interface CaptureForm {
  title: string;
  source: MeetingSourceKind;
  basis: ConsentBasis | "";
  informed: number;
}

export function captureBlocker(form: CaptureForm, capabilities: MeetingsPageProps["capabilities"], localModelReady: boolean): CaptureBlocker {
  if (!localModelReady) return "model";
  if (form.source !== "systemAudio" && !capabilities.microphoneCapture) return "microphone";
  if (form.source !== "microphone" && !capabilities.systemAudioCapture) return "systemAudio";
  if (form.basis === "" || !Number.isInteger(form.informed) || form.informed < 1) return "consent";
  return null;
}

const BLOCKER_KEYS: Record<Exclude<CaptureBlocker, null>, string> = {
  model: "meetings.capture.transcriptionUnavailable",
  microphone: "meetings.capture.unavailable.detail",
  systemAudio: "meetings.capture.source.unavailable",
  consent: "meetings.capture.needConsent",
};

const warningText = (t: Translate, code: string) =>
  ["indicatorNotShown", "consentAfterRecordingStart", "audioMissing", "summaryLeftTheMachine"].includes(code)
    ? t(`meetings.warning.${code}`)
    : t("meetings.warning.unknown");

function CaptureSheet(props: MeetingsPageProps & { form: CaptureForm; setForm(form: CaptureForm): void }) {
  const { t } = useLanguage();
  const { form, setForm, capabilities } = props;
  const busy = props.recording || props.finalizing;
  const blocker = captureBlocker(form, capabilities, props.localModelReady);
  const canStart = blocker === null && !busy && !props.unavailable;
  const suggested = props.sheetOpen ? suggestEvent(props.calendarSource ?? null, Date.now()).event?.title.trim() || null : null;
  const reason = (source: MeetingSourceKind): string | null => {
    if (source !== "systemAudio" && !capabilities.microphoneCapture) return t("meetings.capture.unavailable.title");
    if (source !== "microphone" && !capabilities.systemAudioCapture) return t("meetings.capture.source.unavailable");
    return null;
  };
  const submit = () => {
    if (!canStart || form.basis === "") return;
    const consent = makeConsent({ basis: form.basis, obtainedAt: new Date(), informedParticipantCount: form.informed, persistentIndicatorShown: true });
    const title = form.title.trim() || t("meetings.capture.untitled");
    props.onSheetOpen(false);
    void props.onStart({ title, source: form.source, consent: consent as unknown as StartRequest["consent"] });
  };
  return (
    <SheetDialog
      open={props.sheetOpen}
      title={t("meetings.capture.title")}
      onClose={() => props.onSheetOpen(false)}
      footer={
        <>
          <button type="button" className="secondary" onClick={() => props.onSheetOpen(false)}>
            {t("action.button.cancel")}
          </button>
          <button type="button" className="primary" disabled={!canStart} onClick={submit}>
            {t("meetings.capture.start")}
          </button>
        </>
      }
    >
      <label className="field">
        <span>{t("meetings.capture.titleField")}</span>
        <input
          value={form.title}
          disabled={busy}
          placeholder={t("meetings.capture.titlePlaceholder")}
          onChange={(e) => setForm({ ...form, title: e.target.value })}
        />
      </label>
      {suggested && (
        <p className="setting-hint meetings-suggestion">
          <Icon name="clock" /> {suggested}{" "}
          <button type="button" className="link" disabled={busy} onClick={() => setForm({ ...form, title: suggested })}>
            {t("meetings.calendar.use", { title: suggested })}
          </button>
        </p>
      )}
      <label className="field">
        <span>{t("meetings.capture.sourceField")}</span>
        <select value={form.source} disabled={busy} onChange={(e) => setForm({ ...form, source: e.target.value as MeetingSourceKind })}>
          {CAPTURE_SOURCES.map((source) => {
            const why = reason(source);
            return (
              <option key={source} value={source} disabled={why !== null}>
                {t(`meetings.source.${source}`) + (why ? ` — ${why}` : "")}
              </option>
            );
          })}
        </select>
        <span className="setting-hint">{t(`meetings.capture.source.${form.source}`)}</span>
      </label>
      <label className="field">
        <span>{t("meetings.capture.consentField")}</span>
        <select value={form.basis} disabled={busy} onChange={(e) => setForm({ ...form, basis: e.target.value as ConsentBasis | "" })}>
          <option value="">{t("meetings.capture.consentNone")}</option>
          {CONSENT_BASES.map((basis) => (
            <option key={basis} value={basis}>
              {t(`meetings.consent.${basis}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{t("meetings.capture.informedLabel")}</span>
        <input
          type="number"
          min={1}
          step={1}
          disabled={busy}
          aria-label={t("meetings.capture.informedAria")}
          value={form.informed === 0 ? "" : String(form.informed)}
          onChange={(e) => setForm({ ...form, informed: e.target.value === "" ? 0 : Number(e.target.value) })}
        />
      </label>
      {form.source !== "microphone" && !capabilities.meetingDiarization && <p className="setting-hint">{t("meetings.diarization.unavailableHint")}</p>}
      {blocker !== null && !props.recording && (
        <p className="setting-hint meetings-blocker" data-blocker={blocker}>
          {t(BLOCKER_KEYS[blocker])}
        </p>
      )}
    </SheetDialog>
  );
}

type Tab = "transcript" | "summary" | "question" | "privacy";
const TABS: readonly { id: Tab; label: string; explainer: string }[] = [
  { id: "transcript", label: "meetings.segments.title", explainer: "meetings.tab.transcript.explainer" },
  { id: "summary", label: "meetings.summary.title", explainer: "meetings.tab.summary.explainer" },
  { id: "question", label: "meetings.question.tab", explainer: "meetings.tab.question.explainer" },
  { id: "privacy", label: "meetings.privacy.title", explainer: "meetings.tab.privacy.explainer" },
];

function SpeakerRow({
  meeting,
  participantId,
  onRename,
  names,
}: {
  meeting: MeetingRecord;
  participantId: string;
  onRename: MeetingsPageProps["onRename"];
  names: readonly string[];
}) {
  const { t } = useLanguage();
  const participant = findParticipant(meeting, participantId)!;
  const [draft, setDraft] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const rename = (name: string) => {
    setFailure(null);
    onRename(meeting, participantId, name).then(
      () => setDraft(null),
      (error: unknown) => setFailure(errorText(error, t)),
    );
  };
  return (
    <li className="meetings-speaker">
      <span>{participant.label}</span>
      <input
        value={draft ?? participant.displayName ?? ""}
        placeholder={t("meetings.speakers.nameHint")}
        aria-label={t("meetings.speakers.nameAria", { speaker: participant.label })}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => {
          if (draft !== null && draft.trim() !== (participant.displayName ?? "")) rename(draft);
          else setDraft(null);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") rename(draft ?? participant.displayName ?? "");
        }}
      />
      {names.map((name) => (
        <button
          key={name}
          type="button"
          className="secondary"
          aria-label={t("meetings.speakers.suggestionAria", { speaker: participant.label, name })}
          onClick={() => rename(name)}
        >
          {name}
        </button>
      ))}
      {failure && (
        <p role="alert" className="meetings-alert">
          {failure}
        </p>
      )}
    </li>
  );
}

const CLOSED_GATE: CloudGate = { cloudConsent: false, cloudDisabledByOrganization: false };

function useWebhookStored(sharing: SharingPort | undefined): [boolean, (stored: boolean) => void] {
  const [stored, setStored] = useState(false);
  useEffect(() => {
    let live = true;
    sharing?.webhookStored().then(
      (found) => live && setStored(found),
      () => live && setStored(false),
    );
    return () => {
      live = false;
    };
  }, [sharing]);
  return [stored, setStored];
}

function QuestionTab({ meeting, sharing }: { meeting: MeetingRecord; sharing?: SharingPort }) {
  const { t } = useLanguage();
  const [question, setQuestion] = useState("");
  const [pending, setPending] = useState(false);
  const [answer, setAnswer] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const availability = questionAvailability(meeting, sharing?.gate ?? CLOSED_GATE);
  if (availability !== "ready" || !sharing)
    return (
      <div className="empty-state">
        <strong>{t("meetings.question.unavailableTitle")}</strong>
        <span>{t(`meetings.question.${availability === "ready" ? "cloudRefused" : availability}`)}</span>
      </div>
    );
  const ask = () => {
    setAnswer(null);
    setFailure(null);
    setPending(true);
    sharing
      .ask(question, meeting)
      .then(
        (text) => setAnswer(text),
        (error: unknown) => setFailure(error instanceof MeetingQuestionRefused ? t(error.message) : errorText(error, t)),
      )
      .finally(() => setPending(false));
  };
  return (
    <form
      className="meetings-question"
      onSubmit={(e) => {
        e.preventDefault();
        if (!pending && question.trim() !== "") ask();
      }}
    >
      <p className="setting-hint">{t("meetings.question.cloudNotice")}</p>
      <label className="field">
        <span>{t("meetings.question.title")}</span>
        <input value={question} maxLength={500} placeholder={t("meetings.question.hint")} onChange={(e) => setQuestion(e.target.value)} />
      </label>
      <button type="submit" className="primary" disabled={pending || question.trim() === ""}>
        {t(pending ? "meetings.question.pending" : "meetings.question.ask")}
      </button>
      {answer !== null && (
        <section className="meetings-answer">
          <h4>{t("meetings.question.answerTitle")}</h4>
          <p className="selectable">{answer}</p>
          <p className="setting-hint">{t("meetings.question.grounded")}</p>
        </section>
      )}
      {failure && (
        <p role="alert" className="meetings-alert">
          {failure}
        </p>
      )}
    </form>
  );
}

function SlackSection({ meeting, sharing }: { meeting: MeetingRecord; sharing?: SharingPort }) {
  const { t, language } = useLanguage();
  const [stored] = useWebhookStored(sharing);
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<{ text: string; alert: boolean } | null>(null);
  const availability = slackAvailability(meeting, { ...(sharing?.gate ?? CLOSED_GATE), webhookConfigured: stored });
  const send = () => {
    if (!sharing) return;
    setSending(true);
    setStatus(null);
    sharing
      .post(meeting, { decisions: t("meetings.decisions.title"), actions: t("meetings.actions.title"), startedAt: formatDate(meeting.startedAt, language) })
      .then(
        (result) => {
          if (result.status === "sent") setStatus({ text: t("meetings.slack.sent"), alert: false });
          else if (result.status === "refused") setStatus({ text: t(result.key), alert: true });
          else setStatus({ text: t(result.key, { detail: (result.params ?? []).filter(Boolean).join(" — ") }), alert: true });
        },
        (error: unknown) => setStatus({ text: errorText(error, t), alert: true }),
      )
      .finally(() => setSending(false));
  };
  return (
    <section className="meetings-slack">
      <h3>{t("meetings.slack.sendTitle")}</h3>
      {availability === "ready" ? (
        <>
          <p className="setting-hint">{t("meetings.slack.sendNotice")}</p>
          <button type="button" className="primary" disabled={sending} onClick={send}>
            {t(sending ? "meetings.slack.sending" : "meetings.slack.send")}
          </button>
        </>
      ) : (
        <p className="setting-hint">{t(`meetings.slack.${availability}`)}</p>
      )}
      {status && <p role={status.alert ? "alert" : "status"}>{status.text}</p>}
    </section>
  );
}

function SlackAddressForm({ sharing }: { sharing?: SharingPort }) {
  const { t } = useLanguage();
  const [stored, setStored] = useWebhookStored(sharing);
  const [typed, setTyped] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  if (!sharing) return null;
  return (
    <form
      className="meetings-slack-address"
      onSubmit={(e) => {
        e.preventDefault();
        setStatus(null);
        sharing.saveWebhook(typed).then(
          (saved) => {
            if (!saved) return setStatus(t("meetings.slack.invalidURL"));
            setStored(true);
            setTyped("");
            setStatus(t("meetings.slack.saved"));
          },
          (error: unknown) => setStatus(errorText(error, t)),
        );
      }}
    >
      <h3>{t("meetings.slack.title")}</h3>
      <p className="setting-hint">{t("meetings.slack.detail")}</p>
      <input
        type="password"
        autoComplete="off"
        spellCheck={false}
        aria-label={t("meetings.slack.title")}
        value={typed}
        placeholder={t(stored ? "meetings.slack.saved" : "meetings.slack.hint")}
        onChange={(e) => setTyped(e.target.value)}
      />
      <button type="submit" className="secondary" disabled={typed.trim() === ""}>
        {t("meetings.slack.save")}
      </button>
      {stored && (
        <button
          type="button"
          className="danger"
          onClick={() => {
            setStatus(null);
            sharing.clearWebhook().then(
              () => {
                setStored(false);
                setStatus(t("meetings.slack.cleared"));
              },
              (error: unknown) => setStatus(errorText(error, t)),
            );
          }}
        >
          {t("action.button.clear")}
        </button>
      )}
      {status && <p role="status">{status}</p>}
    </form>
  );
}

// Kept from rendering again while only the list's search changes: an hour's
// thousand segments would be written anew on every keystroke.
const MeetingDetail = memo(function MeetingDetail(
  props: { meeting: MeetingRecord } & Pick<
    MeetingsPageProps,
    "onRename" | "onDeleteAudio" | "onCopy" | "recording" | "finalizing" | "calendarSource" | "sharing"
  >,
) {
  const { t, language } = useLanguage();
  const { meeting } = props;
  const [tab, setTab] = useState<Tab>("transcript");
  const [status, setStatus] = useState<string | null>(null);
  const warnings = privacyWarnings(meeting);
  const duration = meetingDurationSeconds(meeting);
  // The attendees of the calendar event nearest to the meeting's start.
  const calendar = props.calendarSource ?? null;
  const suggestedNames =
    calendar && !suggestEvent(calendar, Date.now()).needsRefresh
      ? (nearestEvent(Date.parse(meeting.startedAt), calendar.events)?.attendeeNames.slice(0, MAX_ATTENDEE_NAMES) ?? [])
      : [];
  const run = (action: () => Promise<string | null>) => {
    setStatus(null);
    action().then(
      (text) => setStatus(text),
      (error: unknown) => setStatus(errorText(error, t)),
    );
  };
  return (
    <article className="meetings-detail" aria-label={meeting.title}>
      <h2>{meeting.title}</h2>
      <p className="setting-hint">
        {[
          formatDate(meeting.startedAt, language),
          duration === null ? t("meetings.duration.inProgress") : formatDuration(duration),
          t(`meetings.source.${meeting.source}`),
        ].join(" · ")}
      </p>
      {warnings.length > 0 && (
        <button type="button" className="link" onClick={() => setTab("privacy")}>
          {formatPositional(t, { key: "meetings.privacy.warningSubtitle", params: [String(warnings.length)] })}
        </button>
      )}
      {meeting.transcriptionError && (
        <p className="meetings-notice">{t("meetings.detail.transcriptionFailed", { reason: errorText(meeting.transcriptionError, t) })}</p>
      )}
      {meeting.systemAudioError && (
        <p className="meetings-notice">{t("meetings.detail.systemAudioFailed", { reason: errorText(meeting.systemAudioError, t) })}</p>
      )}
      <div role="group" aria-label={t("meetings.export.title")} className="meetings-exports">
        <button
          type="button"
          className="secondary"
          disabled={meeting.segments.length === 0}
          onClick={() =>
            run(async () => {
              await props.onCopy(plainTranscript(meeting));
              return t("file.message.copied");
            })
          }
        >
          <Icon name="copy" /> {t("file.row.copy")}
        </button>
        {EXPORT_FORMATS.map((format) => (
          <button
            key={format}
            type="button"
            className="secondary"
            onClick={() =>
              run(async () => {
                const saved = await exportMeeting(meeting, format, t);
                return saved === null ? null : t("file.message.saved", { file: saved });
              })
            }
          >
            {t(`meetings.export.${format}`)}
          </button>
        ))}
        {meeting.audio.state === "retained" && (
          <button
            type="button"
            className="secondary"
            onClick={() => run(async () => ((await exportMeetingAudio(meeting, t)) === null ? null : t("history.toast.audioExported")))}
          >
            {t("meetings.export.audio")}
          </button>
        )}
      </div>
      {status && (
        <p role="status" className="meetings-status">
          {status}
        </p>
      )}
      <div role="tablist" aria-label={t("meetings.detail.tabsAria")}>
        {TABS.map((entry) => (
          <button key={entry.id} type="button" role="tab" aria-selected={tab === entry.id} onClick={() => setTab(entry.id)}>
            {t(entry.label)}
          </button>
        ))}
      </div>
      <p className="setting-hint">{t(TABS.find((entry) => entry.id === tab)!.explainer)}</p>
      <div role="tabpanel">
        {tab === "transcript" && (
          <>
            {meeting.participants.length > 0 && (
              <section>
                <h3>{t("meetings.speakers.titlePlain")}</h3>
                <p className="setting-hint">{t("meetings.speakers.renameHint")}</p>
                <ul className="meetings-speakers">
                  {meeting.participants.map((p) => (
                    <SpeakerRow key={p.id} meeting={meeting} participantId={p.id} onRename={props.onRename} names={suggestedNames} />
                  ))}
                </ul>
              </section>
            )}
            <section>
              <h3>{t("meetings.segments.whatWasSaid")}</h3>
              {meeting.segments.length === 0 ? (
                <div className="empty-state">
                  <strong>{t("meetings.segments.pendingTitle")}</strong>
                  <span>{t("meetings.segments.pendingDetail")}</span>
                </div>
              ) : (
                <ol className="meetings-segments">
                  {meeting.segments.map((segment) => {
                    const speaker = findParticipant(meeting, segment.speakerID);
                    return (
                      <li key={segment.id}>
                        <span className="meetings-time">{formatDuration(segment.startSeconds)}</span>{" "}
                        {speaker ? (
                          <strong>{participantDisplayName(speaker)}</strong>
                        ) : meeting.participants.length > 0 ? (
                          <strong className="muted">{t("meetings.segment.unknownSpeaker")}</strong>
                        ) : null}{" "}
                        <span>{segment.text}</span>
                      </li>
                    );
                  })}
                </ol>
              )}
            </section>
          </>
        )}
        {tab === "summary" && (
          <>
            {meeting.summary === null && meeting.decisions.length === 0 && meeting.actionItems.length === 0 ? (
              <div className="empty-state">
                <strong>{t("meetings.summary.emptyTitle")}</strong>
                <span>{t("meetings.summary.emptyDetail")}</span>
              </div>
            ) : (
              <>
                {meeting.summary && (
                  <section>
                    <h3>{t("meetings.summary.inShort")}</h3>
                    {meeting.summary.origin === "cloud" && <p className="meetings-notice">{t("meetings.summary.cloudNotice")}</p>}
                    <p>{meeting.summary.overview}</p>
                    <ul>
                      {meeting.summary.keyPoints.map((point, n) => (
                        <li key={n}>{point}</li>
                      ))}
                    </ul>
                    <p className="setting-hint">{t("meetings.summary.generatedAt", { date: formatDate(meeting.summary.generatedAt, language) })}</p>
                  </section>
                )}
                {meeting.actionItems.length > 0 && (
                  <section>
                    <h3>{t("meetings.actions.title")}</h3>
                    <ul>
                      {meeting.actionItems.map((item) => {
                        const assignee = findParticipant(meeting, item.assigneeSpeakerID);
                        const line = [
                          assignee ? t("meetings.actions.assignee", { name: participantDisplayName(assignee) }) : null,
                          item.dueDate ? t("meetings.actions.dueDate", { date: new Date(item.dueDate).toLocaleDateString(language) }) : null,
                        ].filter(Boolean);
                        return (
                          <li key={item.id}>
                            <Icon name={item.isDone ? "check" : "clock"} /> {item.text}
                            {line.length > 0 && <small> {line.join(" · ")}</small>}
                          </li>
                        );
                      })}
                    </ul>
                  </section>
                )}
                {meeting.decisions.length > 0 && (
                  <section>
                    <h3>{t("meetings.decisions.title")}</h3>
                    <ul>
                      {meeting.decisions.map((decision) => {
                        const by = findParticipant(meeting, decision.decidedBySpeakerID);
                        const line = [
                          by ? t("meetings.decisions.decidedBy", { name: participantDisplayName(by) }) : null,
                          decision.atSeconds === null ? null : formatDuration(decision.atSeconds),
                        ].filter(Boolean);
                        return (
                          <li key={decision.id}>
                            {decision.text}
                            {line.length > 0 && <small> {line.join(" · ")}</small>}
                          </li>
                        );
                      })}
                    </ul>
                  </section>
                )}
              </>
            )}
            <SlackSection meeting={meeting} sharing={props.sharing} />
          </>
        )}
        {tab === "question" && <QuestionTab meeting={meeting} sharing={props.sharing} />}
        {tab === "privacy" && (
          <section>
            <h3>{t("meetings.privacy.title")}</h3>
            <p>{t(`meetings.audio.${meeting.audio.state}.detail`)}</p>
            {warnings.length === 0 ? (
              <p>
                <Icon name="check" /> {t("meetings.privacy.clear")}
              </p>
            ) : (
              <ul>
                {warnings.map((warning) => (
                  <li key={warning.code}>
                    <Icon name="warning" /> {warningText(t, warning.code)}
                  </li>
                ))}
              </ul>
            )}
            <p>
              {formatPositional(t, { key: "meetings.privacy.consentObtained", params: [formatDate(meeting.consent.obtainedAt, language)] })}{" "}
              {formatPositional(t, { key: "meetings.privacy.consentInformed", params: [String(meeting.consent.informedParticipantCount)] })}
            </p>
            <p>{t(meeting.consent.persistentIndicatorShown ? "meetings.privacy.indicatorShown" : "meetings.privacy.indicatorMissing")}</p>
            <h3>{t("meetings.audio.title")}</h3>
            {meeting.audio.state === "retained" && (
              <>
                <button
                  type="button"
                  className="danger"
                  aria-label={t("meetings.audio.deleteAria", { title: meeting.title })}
                  onClick={() => void props.onDeleteAudio(meeting)}
                >
                  {t("meetings.audio.delete")}
                </button>
                <p className="setting-hint">{t("meetings.audio.transcriptSurvives")}</p>
              </>
            )}
          </section>
        )}
      </div>
    </article>
  );
});

function CalendarCard(props: MeetingsPageProps) {
  const { t, language } = useLanguage();
  const source = props.calendarSource ?? null;
  const suggestion = suggestEvent(source, Date.now());
  const event = suggestion.event;
  let now: string;
  if (suggestion.needsRefresh) now = t("meetings.calendar.needsRefresh");
  else if (event)
    now = (event.title.trim() || t("meetings.calendar.untitledEvent")) + (event.attendeeNames.length > 0 ? ` · ${event.attendeeNames.join(", ")}` : "");
  else now = t("meetings.calendar.noEvent");
  return (
    <section className="meetings-calendar" aria-labelledby="meetings-calendar-title">
      <h3 id="meetings-calendar-title">{t("meetings.calendar.local")}</h3>
      <p className="setting-hint">{t("meetings.calendar.detail")}</p>
      {source && (
        <p className="setting-hint">{t("meetings.calendar.imported", { date: formatDate(source.importedAt, language), count: source.events.length })}</p>
      )}
      <p className="meetings-calendar-now">{now}</p>
      <button type="button" className="secondary" onClick={() => void props.onImportCalendar?.()}>
        {t(source ? "meetings.calendar.refresh" : "meetings.calendar.import")}
      </button>
      {source && (
        <button type="button" className="danger" onClick={() => void props.onClearCalendar?.()}>
          {t("meetings.calendar.clear")}
        </button>
      )}
      {props.calendarMessage && <p role="status">{props.calendarMessage}</p>}
    </section>
  );
}

export function MeetingsPage(props: MeetingsPageProps) {
  const { t, language } = useLanguage();
  const [form, setForm] = useState<CaptureForm>({ title: "", source: "microphone", basis: "", informed: 0 });
  const [query, setQuery] = useState("");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const shown = query.trim() === "" ? props.meetings : meetingsMatching(props.meetings, query);
  const selected = props.meetings.find((m) => m.id === selectedId) ?? shown[0] ?? null;
  useEffect(() => {
    if (selectedId !== null && !props.meetings.some((m) => m.id === selectedId)) setSelectedId(null);
  }, [props.meetings, selectedId]);
  useEffect(() => warmMeetingsSearch(props.meetings), [props.meetings]);

  return (
    <div className="meetings-page">
      {(props.recording || props.finalizing) && (
        <div role="status" className="meetings-live">
          <Icon name="dot" /> {t(props.finalizing ? "meetings.capture.finalizing" : "meetings.capture.recording")}
          {props.recording && (
            <>
              {props.recordingSource && <span> · {t(`meetings.source.${props.recordingSource}`)}</span>}
              {props.captureFailure && (
                <span className="meetings-alert"> {t("meetings.capture.systemAudioFailed", { reason: errorText(props.captureFailure, t) })}</span>
              )}
              <button type="button" className="secondary" onClick={() => void props.onStop()}>
                {t("meetings.capture.stop")}
              </button>
              <button type="button" className="danger" onClick={() => void props.onCancel()}>
                {t("action.button.cancel")}
              </button>
            </>
          )}
        </div>
      )}
      {props.message && (
        <p role="status" className="meetings-status">
          {props.message}
        </p>
      )}
      {props.diarizationError && <p className="meetings-notice">{t("meetings.diarization.unavailable", { reason: errorText(props.diarizationError, t) })}</p>}
      <div className="meetings-browser">
        <section className="meetings-list card">
          <h2>{t("meetings.list.title")}</h2>
          <p className="setting-hint">{t("meetings.list.countRecorded", { count: props.meetings.length })}</p>
          <input
            type="search"
            value={query}
            placeholder={t("meetings.list.searchPrompt")}
            aria-label={t("meetings.list.searchPrompt")}
            onChange={(e) => setQuery(e.target.value)}
          />
          {props.meetings.length === 0 ? (
            <div className="empty-state">
              <strong>{t("meetings.list.emptyTitle")}</strong>
              <span>{t("meetings.list.emptyDetail")}</span>
              <button type="button" className="primary" onClick={() => props.onSheetOpen(true)}>
                {t("meetings.list.emptyAction")}
              </button>
            </div>
          ) : shown.length === 0 ? (
            <div className="empty-state">
              <strong>{t("meetings.list.noResultTitle")}</strong>
              <span>{t("meetings.list.noResultDetail")}</span>
              <button type="button" className="secondary" onClick={() => setQuery("")}>
                {t("meetings.list.clearSearch")}
              </button>
            </div>
          ) : (
            <ul>
              {shown.map((meeting) => {
                const count = privacyWarnings(meeting).length;
                return (
                  <li key={meeting.id}>
                    <button
                      type="button"
                      aria-pressed={selected?.id === meeting.id}
                      title={t("meetings.list.openHint")}
                      onClick={() => setSelectedId(meeting.id)}
                    >
                      <strong>{meeting.title}</strong>
                      <span>
                        {formatDate(meeting.startedAt, language)} · {t(`meetings.source.${meeting.source}`)}
                      </span>
                      {count > 0 && (
                        <span className="meetings-badge" aria-label={t("meetings.warning.count", { count })}>
                          <Icon name="warning" /> {count}
                        </span>
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
        {selected && (
          <MeetingDetail
            key={selected.id}
            meeting={selected}
            onRename={props.onRename}
            onDeleteAudio={props.onDeleteAudio}
            onCopy={props.onCopy}
            recording={props.recording}
            finalizing={props.finalizing}
            calendarSource={props.calendarSource}
            sharing={props.sharing}
          />
        )}
      </div>
      <section className="card meetings-integrations">
        <h2>{t("meetings.integrations.title")}</h2>
        <p className="setting-hint">{t("meetings.integrations.subtitle")}</p>
        <CalendarCard {...props} />
        <SlackAddressForm sharing={props.sharing} />
      </section>
      <CaptureSheet {...props} form={form} setForm={setForm} />
    </div>
  );
}
