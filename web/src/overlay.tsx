import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startShell } from "./shell";

startShell();
createRoot(document.getElementById("overlay-root")!).render(
  <StrictMode>
    <div />
  </StrictMode>,
);
