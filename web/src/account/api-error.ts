// The one error type of every web-service and authentication failure, with
// the translation key of the text the user sees.
import type { Params } from "../i18n/translate";

export class TovrelinApiError extends Error {
  readonly status?: number;
  // The service's own machine code, untouched.
  readonly code?: string;
  readonly messageCode?: string;
  readonly messageParams?: Params;

  constructor(message: string, fields: { status?: number; code?: string; messageCode?: string; messageParams?: Params } = {}) {
    super(message);
    this.name = "TovrelinApiError";
    if (fields.status !== undefined) this.status = fields.status;
    if (fields.code !== undefined) this.code = fields.code;
    if (fields.messageCode !== undefined) this.messageCode = fields.messageCode;
    if (fields.messageParams !== undefined) this.messageParams = fields.messageParams;
  }
}

export function isTovrelinApiError(error: unknown): error is TovrelinApiError {
  return error instanceof TovrelinApiError;
}

export function apiError(key: string, message: string, status?: number, params?: Params): TovrelinApiError {
  return new TovrelinApiError(message, { status, messageCode: key, messageParams: params });
}

const DETAIL_LIMIT = 160;

export function describeCause(cause: unknown): string {
  const text = cause instanceof Error ? `${cause.name}: ${cause.message}` : String(cause);
  return [...text].slice(0, DETAIL_LIMIT).join("");
}

// A request that could not be sent or answered (network, time-out).
export function networkError(key: string, advice: string, cause: unknown): TovrelinApiError {
  const detail = describeCause(cause);
  return apiError(key, `${advice} (détail : ${detail})`, undefined, { detail });
}

export interface ErrorMapping {
  key?: string;
  message: string;
}

export function errorFromMapping(mapping: ErrorMapping, status: number, serviceCode?: string): TovrelinApiError {
  return new TovrelinApiError(mapping.message, { status, code: serviceCode, messageCode: mapping.key });
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// How the web service's failed answers read; the first rule that applies.
export function apiErrorMapping(status: number, body: unknown): ErrorMapping {
  const error = isRecord(body) ? body.error : undefined;
  if (typeof error === "string") return { message: error };
  if (isRecord(error) && typeof error.message === "string" && error.message !== "") return { message: error.message };
  if (status === 401) return { key: "error.ai.signInRequired", message: "Connectez-vous pour utiliser les fonctions IA." };
  if (status === 429) return { key: "error.backend.tooManyRequests", message: "Trop de demandes. Réessayez dans une minute." };
  if (status >= 500) return { key: "error.backend.unavailable", message: "Le service Tovrelin est temporairement indisponible." };
  return { key: "error.backend.rejected", message: "La demande Tovrelin a été refusée." };
}

// The service's code: the body's `code`, else the one inside its `error` object.
export function serviceCode(body: unknown): string | undefined {
  if (!isRecord(body)) return undefined;
  if (typeof body.code === "string") return body.code;
  if (isRecord(body.error) && typeof body.error.code === "string") return body.error.code;
  return undefined;
}
