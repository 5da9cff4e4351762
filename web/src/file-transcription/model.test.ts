import { describe, expect, it } from "vitest";
import {
  addFileJobs,
  baseName,
  cancelActiveJobs,
  clampProgress,
  completeJob,
  countWords,
  createFileJob,
  failJob,
  isCancellation,
  jobStateLabel,
  parentFolder,
  removeFileJob,
  startNextJob,
  transcriptFileName,
  updateJobProgress,
} from "./model";

describe("file job model", () => {
  it("adds each path once and tells which were added", () => {
    const first = addFileJobs([], ["/a/one.mp3"]);
    const second = addFileJobs(first.jobs, ["/a/two.wav", "/a/one.mp3", "/b/three.m4a"]);
    expect(second.added).toEqual(["/a/two.wav", "/b/three.m4a"]);
    expect(second.jobs.map((j) => j.name)).toEqual(["one.mp3", "two.wav", "three.m4a"]);
  });

  it.each([
    ["/home/u/a.mp3", "a.mp3", "/home/u"],
    ["C:\\Users\\u\\b.wav", "b.wav", "C:\\Users\\u"],
    ["plain.mp3", "plain.mp3", ""],
    ["/top.mp3", "top.mp3", ""],
  ])("names %s and its folder", (path, name, folder) => {
    expect(baseName(path)).toBe(name);
    expect(parentFolder(path)).toBe(folder);
  });

  it("starts one job at a time, in order", () => {
    const jobs = [createFileJob("/a"), createFileJob("/b")];
    const first = startNextJob(jobs);
    expect(first.started?.path).toBe("/a");
    expect(startNextJob(first.jobs).started).toBeNull();
    const done = completeJob(first.jobs, "/a", "texte");
    expect(startNextJob(done).started?.path).toBe("/b");
    expect(jobs[0].state.kind).toBe("pending");
  });

  it("only lets progress grow, clamped, for an active job", () => {
    let jobs = startNextJob([createFileJob("/a")]).jobs;
    jobs = updateJobProgress(jobs, "/a", 0.6);
    jobs = updateJobProgress(jobs, "/a", 0.5);
    expect(jobs[0].state).toEqual({ kind: "running", progress: 0.6 });
    expect(updateJobProgress(jobs, "/a", 7)[0].state).toEqual({ kind: "running", progress: 1 });
    expect(updateJobProgress(jobs, "/other", 0.9)).toEqual(jobs);
    expect(clampProgress(Number.NaN)).toBe(0);
    expect(clampProgress("0.5")).toBe(0);
    const done = completeJob(jobs, "/a", "t");
    expect(updateJobProgress(done, "/a", 0.9)).toEqual(done);
  });

  it("cancels every active job and keeps the finished ones", () => {
    let jobs = [createFileJob("/a"), createFileJob("/b"), createFileJob("/c")];
    jobs = completeJob(startNextJob(jobs).jobs, "/a", "un");
    jobs = startNextJob(jobs).jobs;
    const cancelled = cancelActiveJobs(jobs);
    expect(cancelled.map((j) => j.state.kind)).toEqual(["done", "cancelled", "cancelled"]);
    expect(failJob(cancelled, "/b", "x")).toEqual(cancelled);
    expect(removeFileJob(cancelled, "/b").map((j) => j.path)).toEqual(["/a", "/c"]);
  });

  it("labels, counts and names the saved transcript", () => {
    expect(jobStateLabel({ kind: "running", progress: 0.426 })).toEqual({ key: "state.file.running", params: { percent: 43 } });
    expect(jobStateLabel({ kind: "failed", reason: "r" })).toEqual({ key: "state.file.failed", params: { reason: "r" } });
    expect(countWords("un   deux\ttrois")).toBe(3);
    expect(countWords("  ")).toBe(0);
    expect(transcriptFileName("my.talk.mp3")).toBe("my.talk.txt");
    expect(transcriptFileName("notes")).toBe("notes.txt");
  });

  it("tells a cancellation from a failure", () => {
    expect(isCancellation({ code: "unknown", message: "transcription-annulee" })).toBe(true);
    expect(isCancellation(new Error("transcription-annulee"))).toBe(true);
    expect(isCancellation({ code: "audioNoUsableSound", message: "Ce fichier ne contient aucun son exploitable." })).toBe(false);
  });
});
