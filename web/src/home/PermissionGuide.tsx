// A picture of the system's sound settings: the pointer turns this program's
// input on. It explains the gesture and opens nothing.
import { useLanguage } from "../i18n/LanguageProvider";
import { GUIDE_REST, advanceGuide, guideView } from "./guide";
import { motionAllowed, useTicking } from "./motion";

export function PermissionGuide({ permission, platform }: { permission: "microphone" | "accessibility" | "speechRecognition"; platform: string }) {
  const { t } = useLanguage();
  const [state] = useTicking(GUIDE_REST, advanceGuide, motionAllowed(), [permission]);
  const view = guideView(state);
  const pane = t(`permission.guide.pane.${permission}.windows`);
  const shift = view.progress - 1;
  return (
    <figure className="permission-guide">
      <div className="permission-window" role="img" aria-label={t("permission.guide.accessibilityLabel", { pane })}>
        <div className="permission-titlebar" aria-hidden="true">
          <span>{t("permission.guide.settingsTitle.windows")}</span>
          <span className="permission-controls">
            <i />
            <i />
            <i />
          </span>
        </div>
        <p className="permission-pane" aria-hidden="true">
          {pane}
        </p>
        <div className="permission-rows" aria-hidden="true">
          {[42, 30].map((width) => (
            <div key={width} className="permission-row">
              <span className="permission-icon" />
              <span className="permission-bar" style={{ width: `${width}%` }} />
              <span className="permission-switch" />
            </div>
          ))}
          <div className="permission-row" data-own="true">
            <span className="permission-icon" />
            <span className="permission-name">Tovrelin</span>
            <span className="permission-switch" data-on={view.switchOn ? "true" : undefined}>
              <svg
                className="permission-pointer"
                viewBox="0 0 12 18"
                width="12"
                height="18"
                style={{ transform: `translate(${shift * 52}px, ${shift * -12}px) scale(${view.pressed ? 0.88 : 1})` }}
              >
                <path d="M1 1v14l3.5-3.5L7 17l2-1-2.5-5.5H11z" fill="#fff" stroke="#1d1d1f" strokeWidth="1" />
              </svg>
            </span>
          </div>
        </div>
      </div>
      <figcaption data-done={state.phase === "done" ? "true" : undefined}>{t(view.captionKey)}</figcaption>
      {platform === "linux" && permission === "microphone" && <p className="setting-hint">{t("permission.guide.linuxNote")}</p>}
    </figure>
  );
}
