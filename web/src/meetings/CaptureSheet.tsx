// The sheet that starts a recording: title, source and consent, and what
// keeps the start button off.
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog } from "../ui/blocks";
import { Icon } from "../ui/Icon";
import type { StartRequest } from "./capture-controller";
import { CONSENT_BASES, type ConsentBasis, type MeetingSourceKind, makeConsent } from "./record";
import { suggestEvent } from "./calendar";
import type { MeetingsPageProps } from "./meetings-page-props";

const CAPTURE_SOURCES: readonly MeetingSourceKind[] = ["microphone", "systemAudio", "microphoneAndSystemAudio"];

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

export function CaptureSheet(props: MeetingsPageProps & { form: CaptureForm; setForm(form: CaptureForm): void }) {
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
