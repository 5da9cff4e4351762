// The overlay style row of the general tab and its gallery of previews.
import { type CSSProperties, useId, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { MINI_BAR_HEIGHTS, MINI_VERTICAL_BAR_WIDTHS, type PreviewPart, overlayStylePreviews } from "../overlay/gallery-previews";
import { SettingRow } from "../ui/blocks";
import { OVERLAY_STYLES, type OverlayStyle, type Settings } from "../library/settings";

function MiniPart({ part }: { part: PreviewPart }) {
  switch (part.kind) {
    case "bars":
      return (
        <span className={part.vertical ? "mini-bars mini-bars--v" : "mini-bars"}>
          {Array.from({ length: part.count }, (_, i) => {
            const style: CSSProperties = part.vertical ? { width: MINI_VERTICAL_BAR_WIDTHS[i % 3] } : { height: MINI_BAR_HEIGHTS[i % 3] };
            return <span key={i} style={style} />;
          })}
        </span>
      );
    case "dot":
      return <span className="mini-dot" />;
    case "lines":
      return (
        <span className="mini-lines">
          <span className="mini-line" />
          <span className="mini-line mini-line--short" />
        </span>
      );
    case "timer":
      return <span className={part.big ? "mini-timer mini-timer--big" : "mini-timer"}>0:00</span>;
    case "track":
      return (
        <span className="mini-track">
          <span />
        </span>
      );
  }
}

export function OverlayMiniPreview({ style }: { style: OverlayStyle }) {
  const preview = overlayStylePreviews[style];
  return (
    <span
      className={`overlay-mini overlay-mini--${style}`}
      data-shape={preview.shape}
      data-light={preview.light ? "true" : "false"}
      style={{ width: preview.width / 2, height: preview.height / 2 }}
    >
      {preview.parts.map((part, i) => (
        <MiniPart key={i} part={part} />
      ))}
    </span>
  );
}

export function OverlayStyleGallery({
  settings,
  update,
  onResetOverlayPosition,
}: {
  settings: Settings;
  update(patch: Partial<Settings>): void;
  onResetOverlayPosition(): void;
}) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const galleryId = useId();
  const current = settings.overlayStyle;
  return (
    <>
      <SettingRow
        label={t("settings.overlay.label")}
        value={t(`settings.overlay.${current}`)}
        control={
          <div className="settings-actions">
            <button type="button" className="secondary" aria-expanded={open} aria-controls={galleryId} onClick={() => setOpen((o) => !o)}>
              {t("settings.overlay.choose")}
            </button>
            <button type="button" className="secondary" onClick={onResetOverlayPosition}>
              {t("settings.overlay.resetPosition")}
            </button>
          </div>
        }
      />
      <div id={galleryId} className="settings-overlay-gallery" hidden={!open}>
        <p className="setting-hint">{t("settings.overlay.detail")}</p>
        <div className="overlay-style-grid" role="listbox" aria-label={t("settings.overlay.label")}>
          {OVERLAY_STYLES.map((style) => (
            <button
              key={style}
              type="button"
              role="option"
              className="overlay-style-tile"
              data-style={style}
              aria-selected={style === current}
              aria-label={t(`settings.overlay.${style}`)}
              onClick={() => {
                if (style !== current) update({ overlayStyle: style });
              }}
            >
              <span className="overlay-style-tile__preview" aria-hidden="true">
                <OverlayMiniPreview style={style} />
              </span>
              <span className="overlay-style-tile__name">{t(`settings.overlay.${style}`)}</span>
              <span className="overlay-style-tile__detail">{t(`settings.overlay.${style}.detail`)}</span>
            </button>
          ))}
        </div>
      </div>
      <p className="setting-hint">{t("settings.overlay.positionHintShort")}</p>
    </>
  );
}
