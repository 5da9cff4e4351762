// A deterministic stand-in for the AI text service: every action is a fixed
// rewrite, so that tests can predict the answer.
import type { PolishRequest } from "./wire.js";

export const MAX_POLISH_CHARACTERS = 12000;
const ACTIONS = ["polish", "custom", "generate", "translate", "concise", "summarize", "email"];
const FILLERS = new Set(["euh", "heu", "hum", "um", "uh", "erm"]);

function sentence(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  if (collapsed === "") return "";
  const capital = collapsed[0].toLocaleUpperCase() + collapsed.slice(1);
  return /[.!?…]$/.test(capital) ? capital : `${capital}.`;
}

export type PolishOutcome = { text: string } | { refused: string; message: string };

export function polish(request: PolishRequest): PolishOutcome {
  const action = request.action ?? "polish";
  const text = typeof request.text === "string" ? request.text.trim() : "";
  const instruction = typeof request.instruction === "string" ? request.instruction.trim() : "";
  if (!ACTIONS.includes(action)) return { refused: "action_unknown", message: `Action inconnue : ${action}.` };
  if ((text === "" && action !== "generate") || text.length > MAX_POLISH_CHARACTERS)
    return { refused: "text_length", message: "Le texte doit contenir entre 1 et 12 000 caractères." };
  if (action === "translate" && !request.target_language)
    return { refused: "missing_instruction", message: "Cette action nécessite une langue ou une instruction." };
  if ((action === "custom" || action === "generate") && instruction === "")
    return { refused: "missing_instruction", message: "Cette action nécessite une langue ou une instruction." };

  const polished = sentence(text);
  switch (action) {
    case "concise":
      return {
        text: sentence(
          text
            .split(/\s+/)
            .filter((word) => !FILLERS.has(word.toLowerCase().replace(/[,.]/g, "")))
            .join(" "),
        ),
      };
    case "summarize":
      return { text: (/^[^.!?…]*[.!?…]/.exec(polished) ?? [polished])[0] };
    case "email":
      return { text: `Bonjour,\n\n${polished}\n\nCordialement,` };
    case "translate":
      return { text: `[${request.target_language}] ${polished}` };
    case "custom":
    case "generate":
      return { text: `[${instruction}] ${polished}`.trim() };
    default:
      return { text: polished };
  }
}
