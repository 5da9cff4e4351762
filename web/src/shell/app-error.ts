// The native error record: `code` is matched, `message` is the French fallback text.
export interface AppErrorRecord {
  code: string;
  message: string;
  detail?: string;
}

export class NativeError extends Error {
  readonly code: string;
  readonly detail?: string;

  constructor(record: AppErrorRecord) {
    super(record.message);
    this.name = "NativeError";
    this.code = record.code;
    if (record.detail !== undefined) this.detail = record.detail;
  }

  record(): AppErrorRecord {
    return this.detail === undefined ? { code: this.code, message: this.message } : { code: this.code, message: this.message, detail: this.detail };
  }
}

export function isAppErrorRecord(value: unknown): value is AppErrorRecord {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.code === "string" && v.code.length > 0 && typeof v.message === "string" && (v.detail === undefined || typeof v.detail === "string");
}

// Commands reject with an error record, or with a plain text for argument
// failures and unknown names; both become a NativeError ("unknown" for texts).
export function toNativeError(rejection: unknown): NativeError {
  if (rejection instanceof NativeError) return rejection;
  if (isAppErrorRecord(rejection)) return new NativeError(rejection);
  if (typeof rejection === "string") return new NativeError({ code: "unknown", message: rejection });
  if (rejection instanceof Error) return new NativeError({ code: "unknown", message: rejection.message });
  return new NativeError({ code: "unknown", message: String(rejection) });
}
