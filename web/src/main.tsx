import "./theme/fonts.css";
import "./theme/tokens.css";
import "./app/frame.css";
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { Root } from "./app/Root";
import { shellPorts } from "./app/shell-adapter";
import { LanguageProvider } from "./i18n/LanguageProvider";
import type { InterfaceLanguage } from "./settings/model";
import { startShell } from "./shell";

startShell();
const ports = shellPorts();

// Keeps the interface language apart from the library so that the whole page
// switches language at once, before the library has even loaded.
function MainRoot() {
  const [interfaceLanguage, setInterfaceLanguage] = useState<InterfaceLanguage>("auto");
  return (
    <LanguageProvider setting={interfaceLanguage}>
      <Root ports={ports} onInterfaceLanguage={setInterfaceLanguage} />
    </LanguageProvider>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MainRoot />
  </StrictMode>,
);
