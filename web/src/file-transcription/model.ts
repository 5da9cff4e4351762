// The file transcription queue as plain values: every function returns a new
// list and never changes its input.
import type { Params } from "../i18n/translate";

export type FileJobState =
  { kind: "pending" } | { kind: "running"; progress: number } | { kind: "done"; text: string } | { kind: "failed"; reason: string } | { kind: "cancelled" };

export interface FileJob {
  path: string; // identifies the row
  name: string;
  state: FileJobState;
}

export const mediaExtensions = ["mp3", "m4a", "aac", "wav", "flac", "ogg", "mp4"] as const;

const isActive = (state: FileJobState) => state.kind === "pending" || state.kind === "running";

export function baseName(path: string): string {
  const segments = path.split(/[/\\]/).filter((s) => s !== "");
  return segments.length > 0 ? segments[segments.length - 1] : path;
}

export function parentFolder(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at <= 0 ? "" : path.slice(0, at);
}

export function createFileJob(path: string, name?: string): FileJob {
  return { path, name: name ?? baseName(path), state: { kind: "pending" } };
}

export function addFileJob(jobs: readonly FileJob[], path: string, name?: string): { jobs: FileJob[]; added: boolean } {
  if (jobs.some((job) => job.path === path)) return { jobs: [...jobs], added: false };
  return { jobs: [...jobs, createFileJob(path, name)], added: true };
}

export function addFileJobs(jobs: readonly FileJob[], paths: readonly string[]): { jobs: FileJob[]; added: string[] } {
  let next = [...jobs];
  const added: string[] = [];
  for (const path of paths) {
    const result = addFileJob(next, path);
    next = result.jobs;
    if (result.added) added.push(path);
  }
  return { jobs: next, added };
}

export function removeFileJob(jobs: readonly FileJob[], path: string): FileJob[] {
  return jobs.filter((job) => job.path !== path);
}

export function firstPendingJob(jobs: readonly FileJob[]): FileJob | undefined {
  return jobs.find((job) => job.state.kind === "pending");
}

export function hasActiveJob(jobs: readonly FileJob[]): boolean {
  return jobs.some((job) => isActive(job.state));
}

export function startNextJob(jobs: readonly FileJob[]): { jobs: FileJob[]; started: FileJob | null } {
  if (jobs.some((job) => job.state.kind === "running")) return { jobs: [...jobs], started: null };
  const next = firstPendingJob(jobs);
  if (!next) return { jobs: [...jobs], started: null };
  const started: FileJob = { ...next, state: { kind: "running", progress: 0 } };
  return { jobs: jobs.map((job) => (job === next ? started : job)), started };
}

export function clampProgress(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
}

export function updateJobProgress(jobs: readonly FileJob[], path: string, progress: unknown): FileJob[] {
  return jobs.map((job) => {
    if (job.path !== path || !isActive(job.state)) return job;
    const current = job.state.kind === "running" ? job.state.progress : 0;
    const value = Math.max(current, clampProgress(progress));
    if (job.state.kind === "running" && value <= current) return job;
    return { ...job, state: { kind: "running", progress: value } };
  });
}

function finish(jobs: readonly FileJob[], path: string, state: FileJobState): FileJob[] {
  return jobs.map((job) => (job.path === path && isActive(job.state) ? { ...job, state } : job));
}

export const completeJob = (jobs: readonly FileJob[], path: string, text: string) => finish(jobs, path, { kind: "done", text });
export const failJob = (jobs: readonly FileJob[], path: string, reason: string) => finish(jobs, path, { kind: "failed", reason });

export function cancelActiveJobs(jobs: readonly FileJob[]): FileJob[] {
  return jobs.map((job) => (isActive(job.state) ? { ...job, state: { kind: "cancelled" } } : job));
}

export function countWords(text: string): number {
  return text.split(/\s+/).filter((piece) => piece !== "").length;
}

export function jobStateLabel(state: FileJobState): { key: string; params?: Params } {
  switch (state.kind) {
    case "pending":
      return { key: "state.file.pending" };
    case "running":
      return { key: "state.file.running", params: { percent: Math.round(state.progress * 100) } };
    case "done":
      return { key: "state.file.done" };
    case "failed":
      return { key: "state.file.failed", params: { reason: state.reason } };
    case "cancelled":
      return { key: "state.file.cancelled" };
  }
}

// The save dialog's proposal: the name without its last extension, + ".txt".
export function transcriptFileName(name: string): string {
  return `${name.replace(/\.[^.]+$/, "")}.txt`;
}

// A cancelled call rejects with the fixed marker, never shown as an error.
export function isCancellation(failure: unknown): boolean {
  const text = typeof failure === "string" ? failure : typeof failure === "object" && failure !== null ? (failure as { message?: unknown }).message : undefined;
  return typeof text === "string" && text.includes("transcription-annulee");
}
