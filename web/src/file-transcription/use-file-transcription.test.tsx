import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeNative } from "../app/fake-ports";
import { useFileTranscription } from "./use-file-transcription";

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

// A native side whose transcriptions answer when the test says so.
function scene(whisperState: string | null = "ready") {
  const pending = new Map<string, { resolve(text: string): void; reject(e: unknown): void; path: string }>();
  const fake = fakeNative({
    answers: {
      transcribe_audio_file: (args: Record<string, unknown>) =>
        new Promise((resolve, reject) => pending.set(args.jobId as string, { resolve, reject, path: args.path as string })),
      cancel_file_transcription: (args: Record<string, unknown>) => {
        const job = pending.get(args.jobId as string);
        job?.reject({ code: "unknown", message: "transcription-annulee" });
        return job !== undefined;
      },
      copy_text: null,
      write_text_file: null,
    },
  });
  const hook = renderHook(() =>
    useFileTranscription({
      native: fake.ports.native,
      events: fake.ports.events,
      dialogs: fake.ports.dialogs,
      whisperState,
      t,
      onListenFailed: () => undefined,
    }),
  );
  const jobOf = (path: string) => [...pending.entries()].find(([, job]) => job.path === path)!;
  return { fake, hook, pending, jobOf };
}

describe("file transcription screen", () => {
  it("runs the queue in order with progress by job identifier", async () => {
    const { fake, hook, jobOf } = scene();
    fake.dialogAnswers.open.push(["/m/a.mp3", "/m/b.wav"]);
    act(() => hook.result.current.onPick());
    await waitFor(() => expect(hook.result.current.items).toHaveLength(2));
    act(() => hook.result.current.onStart());
    await waitFor(() => expect(jobOf("/m/a.mp3")).toBeDefined());
    const [id] = jobOf("/m/a.mp3");
    act(() => fake.emit("file-transcription-progress", { jobId: "another", progress: 0.9 }));
    act(() => fake.emit("file-transcription-progress", { jobId: id, progress: 0.5 }));
    expect(hook.result.current.items[0].state).toEqual({ kind: "running", progress: 0.5 });
    await act(async () => jobOf("/m/a.mp3")[1].resolve("bonjour"));
    await waitFor(() => expect(jobOf("/m/b.wav")).toBeDefined());
    expect(hook.result.current.items.map((i) => i.state.kind)).toEqual(["done", "running"]);
    await act(async () => jobOf("/m/b.wav")[1].reject({ code: "audioNoUsableSound", message: "Ce fichier ne contient aucun son exploitable." }));
    await waitFor(() => expect(hook.result.current.items[1].state.kind).toBe("failed"));
  });

  it("cancels the job of a running row that is removed and goes on with the next", async () => {
    const { fake, hook, jobOf } = scene();
    act(() => hook.result.current.onAdd(["/m/a.mp3", "/m/b.mp3"]));
    act(() => hook.result.current.onStart());
    await waitFor(() => expect(jobOf("/m/a.mp3")).toBeDefined());
    act(() => hook.result.current.onRemove("/m/a.mp3"));
    expect(fake.calls.some((c) => c.command === "cancel_file_transcription")).toBe(true);
    await waitFor(() => expect(jobOf("/m/b.mp3")).toBeDefined());
    expect(hook.result.current.items.map((i) => [i.path, i.state.kind])).toEqual([["/m/b.mp3", "running"]]);
  });

  it("stops all at once, and refuses to start without the engine", async () => {
    const { hook, jobOf } = scene();
    act(() => hook.result.current.onAdd(["/m/a.mp3", "/m/b.mp3"]));
    act(() => hook.result.current.onAdd(["/m/c/a.mp3", "/m/a.mp3"]));
    expect(hook.result.current.items).toHaveLength(3);
    expect(hook.result.current.message).toContain("file.message.alreadyQueued");
    act(() => hook.result.current.onStart());
    await waitFor(() => expect(jobOf("/m/a.mp3")).toBeDefined());
    act(() => hook.result.current.onCancel());
    expect(hook.result.current.items.map((i) => i.state.kind)).toEqual(["cancelled", "cancelled", "cancelled"]);

    const missing = scene(null);
    act(() => missing.hook.result.current.onAdd(["/m/a.mp3"]));
    act(() => missing.hook.result.current.onStart());
    expect(missing.hook.result.current.message).toBe("file.message.whisperRequired");
    expect(missing.hook.result.current.items[0].state.kind).toBe("pending");
  });
});
