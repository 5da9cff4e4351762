// Cuts the appended 24 kHz audio into utterances at pauses and transcribes
// each with the reference speech engine, one at a time and in order.
import { spawn } from "node:child_process";

export const SAMPLE_RATE_HZ = 24000;
const FRAME_SAMPLES = 480; // 20 ms
const SPEECH_RMS = 300;
const MIN_SPEECH_FRAMES = 5; // 100 ms of speech makes an utterance
const END_SILENCE_FRAMES = 25; // 500 ms of quiet ends it
const PREROLL_FRAMES = 15;
const MAX_UTTERANCE_FRAMES = 1500; // 30 s

export interface EngineCommand {
  executable: string;
  model: string;
}

export interface Utterance {
  samples: Int16Array;
  startMs: number;
  endMs: number;
}

function rms(frame: Int16Array): number {
  let sum = 0;
  for (const s of frame) sum += s * s;
  return Math.sqrt(sum / frame.length);
}

export class UtteranceCutter {
  private pending = new Int16Array(0);
  private frames: Int16Array[] = [];
  private speechFrames = 0;
  private quietRun = 0;
  private framesSeen = 0;
  private startFrame = 0;

  constructor(
    private readonly onUtterance: (utterance: Utterance) => void,
    private readonly onSpeechStart: (startMs: number) => void,
  ) {}

  append(samples: Int16Array): void {
    const joined = new Int16Array(this.pending.length + samples.length);
    joined.set(this.pending);
    joined.set(samples, this.pending.length);
    let at = 0;
    for (; at + FRAME_SAMPLES <= joined.length; at += FRAME_SAMPLES) this.frame(joined.slice(at, at + FRAME_SAMPLES));
    this.pending = joined.slice(at);
  }

  // Ends the utterance in progress, if it holds speech.
  flush(): void {
    if (this.speechFrames >= MIN_SPEECH_FRAMES) this.emit();
    this.restart();
  }

  private frame(frame: Int16Array): void {
    this.framesSeen += 1;
    const loud = rms(frame) >= SPEECH_RMS;
    if (this.speechFrames === 0) {
      this.frames.push(frame);
      if (this.frames.length > PREROLL_FRAMES) this.frames.shift();
      if (loud) {
        this.speechFrames = 1;
        this.quietRun = 0;
        this.startFrame = this.framesSeen - this.frames.length;
      }
      return;
    }
    this.frames.push(frame);
    if (loud) {
      this.speechFrames += 1;
      this.quietRun = 0;
      if (this.speechFrames === MIN_SPEECH_FRAMES) this.onSpeechStart(this.startFrame * 20);
    } else {
      this.quietRun += 1;
    }
    if (this.quietRun >= END_SILENCE_FRAMES || this.frames.length >= MAX_UTTERANCE_FRAMES) {
      if (this.speechFrames >= MIN_SPEECH_FRAMES) this.emit();
      this.restart();
    }
  }

  private emit(): void {
    const samples = new Int16Array(this.frames.length * FRAME_SAMPLES);
    this.frames.forEach((frame, i) => samples.set(frame, i * FRAME_SAMPLES));
    this.onUtterance({ samples, startMs: this.startFrame * 20, endMs: (this.startFrame + this.frames.length) * 20 });
  }

  private restart(): void {
    this.frames = [];
    this.speechFrames = 0;
    this.quietRun = 0;
  }
}

// 24 kHz to the engine's 16 kHz, by linear interpolation.
export function to16k(samples: Int16Array): Int16Array {
  const length = Math.floor((samples.length * 2) / 3);
  const out = new Int16Array(length);
  for (let i = 0; i < length; i++) {
    const position = i * 1.5;
    const left = Math.floor(position);
    const right = Math.min(left + 1, samples.length - 1);
    const fraction = position - left;
    out[i] = Math.round(samples[left] * (1 - fraction) + samples[right] * fraction);
  }
  return out;
}

export function wav16k(samples: Int16Array): Buffer {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(16000, 24);
  header.writeUInt32LE(32000, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

export function transcribe(engine: EngineCommand, samples24k: Int16Array): Promise<string> {
  return new Promise((resolve, reject) => {
    const child = spawn(engine.executable, ["--model", engine.model, "--language", "auto", "--input", "stdin", "--output", "text", "--no-context"], {
      stdio: ["pipe", "pipe", "pipe"],
    });
    const out: Buffer[] = [];
    const err: Buffer[] = [];
    child.stdout.on("data", (chunk: Buffer) => out.push(chunk));
    child.stderr.on("data", (chunk: Buffer) => err.push(chunk));
    child.on("error", reject);
    child.on("close", (code) => {
      if (code === 0) resolve(Buffer.concat(out).toString("utf8").replace(/\s+/g, " ").trim());
      else reject(new Error(`engine exited with ${code}: ${Buffer.concat(err).toString("utf8").slice(-300)}`));
    });
    child.stdin.on("error", () => {});
    child.stdin.end(wav16k(to16k(samples24k)));
  });
}
