// The one function that turns any failure into the text shown to the user.
import type { Params, Translate } from "../i18n/translate";

const filled = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function errorText(error: unknown, t: Translate): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) {
    const coded = error as Error & { messageCode?: unknown; messageParams?: unknown; code?: unknown };
    if (filled(coded.messageCode)) return t(coded.messageCode, (coded.messageParams as Params | undefined) ?? undefined);
    // A native failure keeps its record's code on the error object.
    if (filled(coded.code) && coded.code !== "unknown") return nativeText(coded.code, error.message, (coded as { detail?: unknown }).detail, t);
    return error.message;
  }
  if (typeof error !== "object" || error === null) return String(error);
  const record = error as Record<string, unknown>;
  if (filled(record.messageCode)) return t(record.messageCode, (record.messageParams as Params | undefined) ?? undefined);
  const code = filled(record.code) ? record.code : null;
  const message = filled(record.message) ? record.message : null;
  if (code) return nativeText(code, message, record.detail, t);
  if (message) return message;
  try {
    const json = JSON.stringify(error);
    return json ? json : String(error);
  } catch {
    return String(error);
  }
}

function nativeText(code: string, message: string | null, detail: unknown, t: Translate): string {
  const key = `error.native.${code}`;
  const text = filled(detail) ? t(key, { detail }) : t(key);
  if (text !== key) return text;
  return filled(message) ? message : code;
}
