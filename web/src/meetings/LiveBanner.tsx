// The banner shown while a meeting is recorded or being finished.
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import { errorText } from "../ui/error-text";
import type { MeetingsPageProps } from "./meetings-page-props";

export function LiveBanner(props: Pick<MeetingsPageProps, "recording" | "finalizing" | "recordingSource" | "captureFailure" | "onStop" | "onCancel">) {
  const { t } = useLanguage();
  if (!props.recording && !props.finalizing) return null;
  return (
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
  );
}
