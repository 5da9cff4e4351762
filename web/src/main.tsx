import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startShell } from "./shell";

function App() {
  return <main>Tovrelin</main>;
}

startShell();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
