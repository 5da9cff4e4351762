import { useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "./Icon";
import type { WindowControlsPort } from "../shell/ports";

const ignore = () => undefined;

export function WindowControls({ port }: { port: WindowControlsPort }) {
  const { t } = useLanguage();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!port.insideShell) return;
    let live = true;
    const read = () => port.isMaximized().then((m) => live && setMaximized(m === true), ignore);
    read();
    window.addEventListener("resize", read);
    return () => {
      live = false;
      window.removeEventListener("resize", read);
    };
  }, [port]);

  if (!port.insideShell) return null;
  const maximizeLabel = t(maximized ? "app.window.restore" : "app.window.maximize");
  return (
    <div className="window-controls" role="group" aria-label={t("app.window.group")}>
      <button
        type="button"
        className="window-control"
        aria-label={t("app.window.minimize")}
        title={t("app.window.minimize")}
        onClick={() => void port.minimize().catch(ignore)}
      >
        <Icon name="minus" />
      </button>
      <button
        type="button"
        className="window-control"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        onClick={() => void port.toggleMaximize().catch(ignore)}
      >
        <Icon name={maximized ? "restore" : "maximize"} />
      </button>
      <button
        type="button"
        className="window-control window-control--close"
        aria-label={t("app.window.close")}
        title={t("app.window.close")}
        onClick={() => void port.close().catch(ignore)}
      >
        <Icon name="close" />
      </button>
    </div>
  );
}

// The band at the top of screens without a window band: a drag region (the
// shell moves the window from it) with the window buttons at its right end.
export function TitlebarStrip({ port }: { port: WindowControlsPort }) {
  return (
    <div className="titlebar-strip" data-drag-region="">
      <WindowControls port={port} />
    </div>
  );
}
