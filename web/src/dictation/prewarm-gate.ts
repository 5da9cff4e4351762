// Whether the speech engine may be warmed up after an installation: never
// during a dictation, and at most once in five minutes.

export const PREWARM_INTERVAL_MS = 300_000;

export function mayPrewarm(engineReady: boolean, recording: boolean, lastPrewarmMs: number | null, nowMs: number): boolean {
  if (recording || !engineReady) return false;
  return lastPrewarmMs === null || nowMs - lastPrewarmMs >= PREWARM_INTERVAL_MS;
}

// Keeps the last pre-warm time for the main window's lifetime.
export class PrewarmGate {
  private last: number | null = null;

  constructor(
    private readonly clock: { now(): number },
    private readonly prewarm: () => Promise<unknown>,
  ) {}

  // After a model installation ended with `status`: warms the engine when the
  // gate allows; a failed warm-up changes nothing for the user.
  afterInstallation(status: string, recording: boolean): boolean {
    const now = this.clock.now();
    if (!mayPrewarm(status === "ready", recording, this.last, now)) return false;
    this.last = now;
    this.prewarm().catch(() => undefined);
    return true;
  }
}
