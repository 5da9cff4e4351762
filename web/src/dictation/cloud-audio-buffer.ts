// The cloud dictation's audio on the page side: the chunks waiting for a
// session to stream into, and those the current session was sent, kept for a
// replay after a dropped connection or for a local transcription. Both are
// capped; once the current session's audio is no longer whole, it is not
// replayed.
import { BUFFER_CAP } from "./cloud-speech-rules";

export class CloudAudioBuffer {
  private pending: string[] = [];
  private pendingTotal = 0;
  private replay: string[] = [];
  private replayTotal = 0;
  private whole = true;

  // Answers false when the waiting audio is full and the chunk was dropped.
  add(chunk: string): boolean {
    if (this.pendingTotal + chunk.length > BUFFER_CAP) {
      this.whole = false;
      return false;
    }
    this.pending.push(chunk);
    this.pendingTotal += chunk.length;
    return true;
  }

  hasPending(): boolean {
    return this.pending.length > 0;
  }

  // The next waiting chunk, from now on kept for a replay.
  next(): string | undefined {
    const chunk = this.pending.shift();
    if (chunk === undefined) return undefined;
    this.pendingTotal -= chunk.length;
    this.keepForReplay(chunk);
    return chunk;
  }

  private keepForReplay(chunk: string): void {
    if (!this.whole) return;
    if (this.replayTotal + chunk.length > BUFFER_CAP) {
      this.replay = [];
      this.replayTotal = 0;
      this.whole = false;
      return;
    }
    this.replay.push(chunk);
    this.replayTotal += chunk.length;
  }

  // Whether the current session's audio is all kept.
  replayWhole(): boolean {
    return this.whole;
  }

  replayChunks(): readonly string[] {
    return this.replay;
  }

  // What was kept and what still waits, in order.
  keptChunks(): string[] {
    return [...this.replay, ...this.pending];
  }

  // A new session starts with nothing to replay.
  newSession(): void {
    this.replay = [];
    this.replayTotal = 0;
    this.whole = true;
  }
}
