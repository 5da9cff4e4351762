// The root's knowledge of the local speech engine: the last status, the
// installation this page started, its progress and its last failure, with the
// install and remove actions. Plain TypeScript so that tests drive it without
// React; the hook in use-whisper-install.ts binds it to the root.
import type { Translate } from "../i18n/translate";
import { PrewarmGate } from "../dictation/prewarm-gate";
import { errorText } from "../ui/error-text";
import { resolveSpokenLanguage } from "../library/languages";
import type { NativeCommands, NativeEventPayloads, WhisperModelStatus } from "../shell";
import type { Journal, NativeEvents, Unlisten } from "../shell/ports";

export type WhisperVariant = "fast" | "balanced" | "accurate";
export const WHISPER_VARIANTS: readonly WhisperVariant[] = ["fast", "balanced", "accurate"];
export type WhisperDownloadProgress = NativeEventPayloads["whisper-install-progress"];

export interface WhisperInstallState {
  whisperModel: WhisperModelStatus | null;
  installingWhisper: boolean;
  whisperProgress: WhisperDownloadProgress | null;
  whisperInstallError: string;
  // Counts the failed installations, so that a view can tell a new failure
  // from the one it already put away.
  whisperInstallFailures: number;
}

export const INITIAL_WHISPER_STATE: WhisperInstallState = {
  whisperModel: null,
  installingWhisper: false,
  whisperProgress: null,
  whisperInstallError: "",
  whisperInstallFailures: 0,
};

// The status line in the interface's language: the native side's sentence
// only as the detail of a state it does not name.
export function whisperStatusText(status: { state: string; message?: string }, t: Translate): string {
  switch (status.state) {
    case "ready":
      return t("whisper.status.ready");
    case "missing":
      return t("error.native.whisperNotInstalled");
    case "invalid":
      return t("whisper.status.invalid");
    default:
      return t("whisper.status.error", { detail: status.message ?? status.state });
  }
}

// The failure of an installation as the user reads it; a variant the service
// does not publish names those it does (the native detail lists them).
export function installFailureText(error: unknown, variant: WhisperVariant, t: Translate): string {
  const record = typeof error === "object" && error !== null ? (error as { code?: unknown; detail?: unknown }) : {};
  if (record.code === "modelNotYetPublished" && typeof record.detail === "string") {
    const published = record.detail.split(",").filter((v): v is WhisperVariant => (WHISPER_VARIANTS as readonly string[]).includes(v));
    const quality = t(`whisper.quality.${variant}`);
    if (published.length === 0) return t("whisper.error.noVariantPublished", { quality });
    return t("whisper.error.variantNotPublished", { quality, published: published.map((v) => t(`whisper.quality.${v}`)).join(", ") });
  }
  return errorText(error, t);
}

export interface WhisperFlowPorts {
  native: Pick<NativeCommands, "whisperModelStatus" | "installWhisperModel" | "prewarmWhisperModel" | "removeWhisperModel" | "openWhisperModelManager">;
  events: NativeEvents;
  journal: Journal;
  settings(): { backendUrl: string; language: string };
  recording(): boolean;
  t(): Translate;
  toast(text: string): void;
  // The browser's confirmation dialog.
  confirm(text: string): boolean;
  browserLanguage(): string;
  browserLanguages(): readonly string[];
  clock: { now(): number };
  // Counts a failed installation among the product events.
  failureMetric?(): void;
}

function isStatus(value: unknown): value is WhisperModelStatus {
  return typeof value === "object" && value !== null && typeof (value as { state?: unknown }).state === "string";
}

// The locale an installation asks for: the dictation language, or the
// browser's own when the dictation language is detected automatically.
export function installLocale(language: string, browserLanguage: string, browserLanguages: readonly string[]): string {
  const resolved = resolveSpokenLanguage(language, browserLanguages);
  return resolved === "auto" ? browserLanguage : resolved;
}

export class WhisperInstallFlow {
  private current: WhisperInstallState = INITIAL_WHISPER_STATE;
  private readonly listeners = new Set<(state: WhisperInstallState) => void>();
  private readonly prewarm: PrewarmGate;

  constructor(private readonly ports: WhisperFlowPorts) {
    this.prewarm = new PrewarmGate(ports.clock, () => ports.native.prewarmWhisperModel());
  }

  get state(): WhisperInstallState {
    return this.current;
  }

  subscribe(listener: (state: WhisperInstallState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // The first status and the progress events, until the returned stop.
  start(): () => void {
    let live = true;
    let unlisten: Unlisten | null = null;
    this.ports.native.whisperModelStatus().then(
      (status) => {
        if (live && isStatus(status)) this.set({ whisperModel: status });
      },
      () => undefined,
    );
    this.ports.events
      .listen("whisper-install-progress", (payload) => {
        if (live) this.set({ whisperProgress: payload });
      })
      .then(
        (stop) => (live ? (unlisten = stop) : stop()),
        (error: unknown) => this.ports.journal.error("whisper-install-progress", error),
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }

  async install(variant: WhisperVariant): Promise<void> {
    const { native, journal } = this.ports;
    const t = this.ports.t();
    const recording = this.ports.recording();
    if (recording) {
      this.ports.toast(t("whisper.toast.stopDictationFirst"));
      return;
    }
    this.set({ installingWhisper: true, whisperProgress: null, whisperInstallError: "" });
    const { backendUrl, language } = this.ports.settings();
    const locale = installLocale(language, this.ports.browserLanguage(), this.ports.browserLanguages());
    try {
      const status = await native.installWhisperModel({ backendUrl, variant, locale });
      this.set({ whisperModel: isStatus(status) ? status : null });
      this.ports.toast(this.ports.t()("whisper.toast.installed"));
      this.prewarm.afterInstallation(isStatus(status) ? status.state : "", recording);
    } catch (error) {
      const text = installFailureText(error, variant, this.ports.t());
      journal.error("Installation Whisper", error);
      this.ports.failureMetric?.();
      this.set({ whisperInstallError: text, whisperInstallFailures: this.current.whisperInstallFailures + 1 });
      this.ports.toast(text);
      const reloaded = await native.whisperModelStatus().then(
        (status) => (isStatus(status) ? status : null),
        () => null,
      );
      this.set({ whisperModel: reloaded });
    } finally {
      this.set({ installingWhisper: false, whisperProgress: null });
    }
  }

  async remove(): Promise<void> {
    const { native, journal } = this.ports;
    if (!this.ports.confirm(this.ports.t()("whisper.confirm.remove"))) return;
    let removed = false;
    try {
      await native.removeWhisperModel();
      removed = true;
      const status = await native.whisperModelStatus();
      this.set({ whisperModel: isStatus(status) ? status : null });
      this.ports.toast(this.ports.t()("whisper.toast.removed"));
    } catch (error) {
      journal.error("Suppression du modèle Whisper", error);
      this.ports.toast(errorText(error, this.ports.t()));
      // The files are gone but the status is not known: never keep "ready".
      if (removed) this.set({ whisperModel: null });
    }
  }

  async openFolder(): Promise<void> {
    try {
      await this.ports.native.openWhisperModelManager();
    } catch (error) {
      this.ports.journal.error("open_whisper_model_manager", error);
      this.ports.toast(errorText(error, this.ports.t()));
    }
  }

  private set(change: Partial<WhisperInstallState>): void {
    this.current = { ...this.current, ...change };
    for (const listener of this.listeners) listener(this.current);
  }
}
