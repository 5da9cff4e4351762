import "./theme/fonts.css";
import "./theme/tokens.css";
import "./app/frame.css";
import "./account/account.css";
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { Root } from "./app/Root";
import type { DictationControls } from "./dictation/controls";
import { recordedControls } from "./dictation/recorded-controls";
import { shellPorts } from "./app/shell-adapter";
import { LanguageProvider } from "./i18n/LanguageProvider";
import { webviewOnLinux } from "./i18n/translate";
import type { InterfaceLanguage } from "./library/settings";
import { startShell } from "./shell";
import { installJournalHooks } from "./diagnostics/journal";

installJournalHooks();
startShell();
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

// Keeps the interface language and the host's wording apart from the library
// so that the whole page switches at once, before the library has even loaded.
function MainRoot() {
  const [interfaceLanguage, setInterfaceLanguage] = useState<InterfaceLanguage>("auto");
  const [linuxHost, setLinuxHost] = useState(webviewOnLinux);
  return (
    <LanguageProvider setting={interfaceLanguage} linuxHost={linuxHost}>
      <Root ports={ports} onInterfaceLanguage={setInterfaceLanguage} onLinuxHost={setLinuxHost} wrapControls={wrapControls} />
    </LanguageProvider>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MainRoot />
  </StrictMode>,
);
