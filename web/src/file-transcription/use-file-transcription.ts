// The file transcription screen's state and handlers: the queue loop that
// runs one native job at a time, progress matched by job identifier, cancel,
// copy and save. Held by the root so that the queue survives navigation.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Translate } from "../i18n/translate";
import { errorText } from "../ui/error-text";
import type { NativeCommands } from "../shell";
import type { DialogPort, NativeEvents } from "../shell/ports";
import {
  addFileJobs,
  baseName,
  cancelActiveJobs,
  completeJob,
  failJob,
  type FileJob,
  isCancellation,
  mediaExtensions,
  removeFileJob,
  startNextJob,
  transcriptFileName,
  updateJobProgress,
} from "./model";

export interface FileTranscriptionDeps {
  native: Pick<NativeCommands, "transcribeAudioFile" | "cancelFileTranscription" | "copyText" | "writeTextFile">;
  events: NativeEvents;
  dialogs: DialogPort;
  // The engine status last read, or null before it was.
  whisperState: string | null;
  t: Translate;
  onListenFailed(error: unknown): void;
}

export interface FileTranscriptionScreen {
  items: FileJob[];
  message: string;
  onPick(): void;
  onAdd(paths: string[]): void;
  onRemove(path: string): void;
  onStart(): void;
  onCancel(): void;
  onCopy(path: string): void;
  onExport(path: string): void;
}

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function useFileTranscription(deps: FileTranscriptionDeps): FileTranscriptionScreen {
  const [items, setItems] = useState<FileJob[]>([]);
  const [message, setMessage] = useState("");
  const jobs = useRef<FileJob[]>([]);
  const running = useRef(false);
  const current = useRef<{ id: string; path: string } | null>(null);
  // The loop that runs or last ran; a new one waits for it to end, so that a
  // job just cancelled has answered before the next starts.
  const loop = useRef<Promise<void>>(Promise.resolve());
  const latest = useRef(deps);
  latest.current = deps;

  const change = useCallback((next: (list: FileJob[]) => FileJob[]) => {
    jobs.current = next(jobs.current);
    setItems(jobs.current);
  }, []);

  const { events, onListenFailed } = deps;
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    events
      .listen("file-transcription-progress", (payload) => {
        const job = current.current;
        if (!job || payload?.jobId !== job.id) return;
        change((list) => updateJobProgress(list, job.path, payload.progress));
      })
      .then(
        (stop) => (gone ? stop() : (unlisten = stop)),
        (error: unknown) => onListenFailed(error),
      );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [events, onListenFailed, change]);

  const onAdd = useCallback(
    (paths: string[]) => {
      const { t } = latest.current;
      // Read at the moment the dialog answers: rows may have changed meanwhile.
      const already = paths.filter((p) => jobs.current.some((job) => job.path === p));
      change((list) => addFileJobs(list, paths).jobs);
      if (already.length > 0) setMessage(t("file.message.alreadyQueued", { files: already.map(baseName).join(", ") }));
    },
    [change],
  );

  const onPick = useCallback(() => {
    const { dialogs, t } = latest.current;
    dialogs.open({ title: t("file.dialog.pickTitle"), multiple: true, filters: [{ name: t("file.dialog.media"), extensions: [...mediaExtensions] }] }).then(
      (chosen) => {
        if (chosen === null || chosen === undefined) return;
        onAdd(Array.isArray(chosen) ? chosen : [chosen]);
      },
      (error: unknown) => setMessage(errorText(error, latest.current.t)),
    );
  }, [onAdd]);

  const runQueue = useCallback(async () => {
    while (running.current) {
      const { jobs: next, started } = startNextJob(jobs.current);
      change(() => next);
      await yieldToPage();
      if (!started) break;
      const id = crypto.randomUUID();
      current.current = { id, path: started.path };
      try {
        const text = await latest.current.native.transcribeAudioFile({ path: started.path, jobId: id });
        change((list) => completeJob(list, started.path, text));
      } catch (failure) {
        if (!isCancellation(failure)) change((list) => failJob(list, started.path, errorText(failure, latest.current.t)));
      } finally {
        if (current.current?.id === id) current.current = null;
      }
    }
    running.current = false;
  }, [change]);

  const onStart = useCallback(() => {
    if (running.current) return;
    if (latest.current.whisperState !== "ready") {
      setMessage(latest.current.t("file.message.whisperRequired"));
      return;
    }
    running.current = true;
    const previous = loop.current;
    loop.current = previous.then(runQueue, runQueue);
  }, [runQueue]);

  const cancelCurrent = () => {
    const job = current.current;
    if (job) latest.current.native.cancelFileTranscription({ jobId: job.id }).catch(() => undefined);
  };

  const onCancel = useCallback(() => {
    running.current = false;
    cancelCurrent();
    change(cancelActiveJobs);
  }, [change]);

  // A running row taken off the screen has its job cancelled: nothing else
  // could stop it once its row is gone.
  const onRemove = useCallback(
    (path: string) => {
      if (current.current?.path === path) cancelCurrent();
      change((list) => removeFileJob(list, path));
    },
    [change],
  );

  const onCopy = useCallback((path: string) => {
    const job = jobs.current.find((j) => j.path === path);
    if (job?.state.kind !== "done") return;
    latest.current.native.copyText({ text: job.state.text }).catch(() => undefined);
    setMessage(latest.current.t("file.message.copied"));
  }, []);

  const onExport = useCallback((path: string) => {
    const job = jobs.current.find((j) => j.path === path);
    if (job?.state.kind !== "done") return;
    const text = job.state.text;
    const { dialogs, t } = latest.current;
    dialogs
      .save({ title: t("file.dialog.exportTitle"), defaultPath: transcriptFileName(job.name), filters: [{ name: t("file.dialog.text"), extensions: ["txt"] }] })
      .then(async (chosen) => {
        if (!chosen) return;
        await latest.current.native.writeTextFile({ path: chosen, contents: text });
        setMessage(latest.current.t("file.message.saved", { file: baseName(chosen) }));
      })
      .catch((error: unknown) => setMessage(errorText(error, latest.current.t)));
  }, []);

  return { items, message, onPick, onAdd, onRemove, onStart, onCancel, onCopy, onExport };
}
