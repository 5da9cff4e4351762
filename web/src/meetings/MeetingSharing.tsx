// Sending a meeting off the machine: the chat webhook's address, the post of
// a summary and a question asked about the transcript.
import { useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { errorText } from "../ui/error-text";
import type { MeetingRecord } from "./record";
import { type CloudGate, MeetingQuestionRefused, questionAvailability, slackAvailability } from "./sharing";
import { formatDate } from "./meetings-format";
import type { SharingPort } from "./meetings-page-props";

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

export function QuestionTab({ meeting, sharing }: { meeting: MeetingRecord; sharing?: SharingPort }) {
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

export function SlackSection({ meeting, sharing }: { meeting: MeetingRecord; sharing?: SharingPort }) {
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

export function SlackAddressForm({ sharing }: { sharing?: SharingPort }) {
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
