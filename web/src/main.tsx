import "./theme/fonts.css";
import "./theme/tokens.css";
import "./app/frame.css";
import "./account/account.css";
import { StrictMode, useCallback, useState } from "react";
import { createRoot } from "react-dom/client";
import { Root } from "./app/Root";
import type { DictationControls } from "./dictation/controls";
import { recordedControls } from "./dictation/recorded-controls";
import { shellPorts } from "./app/shell-adapter";
import { LanguageProvider } from "./i18n/LanguageProvider";
import { loadStrings } from "./i18n/load-strings";
import { resolveInterfaceLanguage, webviewLanguage, webviewOnLinux } from "./i18n/translate";
import { INTERFACE_LANGUAGES, type InterfaceLanguage } from "./library/settings";
import { installCaretRest, shellCaretRestHost, startShell } from "./shell";
import { installJournalHooks } from "./diagnostics/journal";

installJournalHooks();
// Before any other listener, so that the caret's rest can keep its focus moves from the page.
if (startShell()) installCaretRest(shellCaretRestHost());
const ports = shellPorts();

declare global {
  interface Window {
    __tovrelinTriggerRequests?: string[];
  }
}

// Under WebDriver the end-to-end tests read what the triggers asked of the
// dictation controller.
let wrapControls: ((controls: DictationControls) => DictationControls) | undefined;
if (navigator.webdriver) {
  const requests: string[] = (window.__tovrelinTriggerRequests = []);
  wrapControls = (controls) => recordedControls(controls, (request) => requests.push(request));
}

// The interface language setting mirrored in local storage, so that a start
// loads the texts of the language the library will ask for.
const LANGUAGE_STORAGE_KEY = "tovrelin.interfaceLanguage";
function rememberedLanguage(): InterfaceLanguage {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    // A refused storage only costs a second load at start.
  }
  return INTERFACE_LANGUAGES.find((language) => language === stored) ?? "auto";
}
function rememberLanguage(setting: InterfaceLanguage): void {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, setting);
  } catch {
    // As above.
  }
}
const startLanguage = rememberedLanguage();

// Keeps the interface language and the host's wording apart from the library
// so that the whole page switches at once, before the library has even loaded.
function MainRoot() {
  const [interfaceLanguage, setInterfaceLanguage] = useState<InterfaceLanguage>(startLanguage);
  const [linuxHost, setLinuxHost] = useState(webviewOnLinux);
  const onInterfaceLanguage = useCallback((setting: InterfaceLanguage) => {
    rememberLanguage(setting);
    setInterfaceLanguage(setting);
  }, []);
  return (
    <LanguageProvider setting={interfaceLanguage} linuxHost={linuxHost}>
      <Root ports={ports} onInterfaceLanguage={onInterfaceLanguage} onLinuxHost={setLinuxHost} wrapControls={wrapControls} />
    </LanguageProvider>
  );
}

// The first render waits for its language's texts; without them it shows the keys.
const draw = () =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <MainRoot />
    </StrictMode>,
  );
loadStrings(resolveInterfaceLanguage(startLanguage, webviewLanguage())).then(draw, (error: unknown) => {
  console.error("[i18n] the start language's texts did not load", error);
  draw();
});
