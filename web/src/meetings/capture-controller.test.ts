import { describe, expect, it } from "vitest";
import type { AppErrorRecord, MeetingRecording } from "../shell";
import { MeetingCaptureController } from "./capture-controller";
import type { MeetingCaptureCommands, MeetingStorePort } from "./ports";

interface Meeting {
  id: string;
  title: string;
  audioFileName: string | null;
}
interface Doc {
  meetings: Meeting[];
  retentionPolicy: { keepAudio: boolean };
}

const consent = { obtainedAt: "2026-01-01T10:00:00Z" };

function recording(overrides: Partial<MeetingRecording> = {}): MeetingRecording {
  return { id: "m-1", startedMs: 1, endedMs: 2, byteCount: 44, audioFileName: "m-1.wav", segments: [], speakers: [], ...overrides };
}

function scene(options: { keepAudio?: boolean } = {}) {
  const calls: string[] = [];
  const stored: Doc = { meetings: [], retentionPolicy: { keepAudio: options.keepAudio ?? true } };
  const failures = {
    save: 0,
    // The save writes, then fails (a flush after the rename, say).
    saveAfterWrite: false,
    // After a failed save the store cannot be read either.
    unreadableAfterFailedSave: false,
    load: 0,
    orphans: null as unknown,
    nativeStart: null as unknown,
    nativeStop: null as unknown,
    nativeCancel: null as unknown,
  };
  let nextRecording = recording();
  const store: MeetingStorePort<Meeting, Doc> = {
    load: async () => {
      calls.push("load");
      if (failures.load > 0) {
        failures.load -= 1;
        throw new Error("lecture impossible");
      }
      return structuredClone(stored);
    },
    save: async (document) => {
      calls.push(`save ${document.meetings.map((m) => m.id).join(",")}`);
      if (failures.saveAfterWrite) stored.meetings = document.meetings;
      if (failures.save > 0) {
        failures.save -= 1;
        if (failures.unreadableAfterFailedSave) failures.load = 1;
        throw new Error("écriture impossible");
      }
      stored.meetings = document.meetings;
    },
    withMeeting: (document, meeting) => ({ ...document, meetings: [...document.meetings, meeting] }),
    removeOrphanedAudio: async (spare) => {
      calls.push(`orphans [${spare.join(",")}]`);
      if (failures.orphans) throw failures.orphans;
    },
    setAside: async (meeting) => void calls.push(`aside ${meeting.id}`),
    clearAside: async (id) => void calls.push(`clear aside ${id}`),
  };
  const commands: MeetingCaptureCommands = {
    start: async (args) => {
      calls.push(`native start ${args.id} ${args.keepAudio} ${args.source}`);
      if (failures.nativeStart) throw failures.nativeStart;
      return null;
    },
    stop: async () => {
      calls.push("native stop");
      if (failures.nativeStop) throw failures.nativeStop;
      return nextRecording;
    },
    cancel: async () => {
      calls.push("native cancel");
      if (failures.nativeCancel) throw failures.nativeCancel;
      return null;
    },
  };
  let captureFailure: ((failure: AppErrorRecord) => void) | null = null;
  let ids = 0;
  const controller = new MeetingCaptureController<Meeting, Doc>({
    store,
    commands,
    buildMeeting: ({ id, title, recording: r }) => ({ id, title, audioFileName: r.audioFileName }),
    listenCaptureFailure: async (handler) => {
      captureFailure = handler;
      return () => {
        captureFailure = null;
      };
    },
    newId: () => `m-${++ids}`,
  });
  const phases: string[] = [];
  controller.subscribe(() => phases.push(controller.finalizing ? "finalizing" : controller.recording ? "recording" : "idle"));
  return {
    controller,
    calls,
    stored,
    failures,
    phases,
    setRecording: (r: MeetingRecording) => (nextRecording = r),
    emitCaptureFailure: (failure: AppErrorRecord) => captureFailure?.(failure),
  };
}

const request = { title: "Point hebdo", consent, source: "microphoneAndSystemAudio" };

describe("MeetingCaptureController start", () => {
  it.each([
    ["no consent", { ...request, consent: null }, "Aucune capture sans trace de consentement."],
    ["an imported recording", { ...request, source: "importedRecording" }, "Aucune capture sans source audio capturable."],
    ["an unknown source", { ...request, source: "webcam" }, "Aucune capture sans source audio capturable."],
  ])("refuses %s without calling the native side or notifying", async (_name, bad, message) => {
    const s = scene();
    await expect(s.controller.start(bad)).rejects.toThrow(message);
    expect(s.calls).toEqual([]);
    expect(s.phases).toEqual([]);
    expect(s.controller.lastError).toBeNull();
  });

  it("refuses a second start while recording or finalising, silently", async () => {
    const s = scene();
    await s.controller.start(request);
    s.calls.length = 0;
    s.phases.length = 0;
    await expect(s.controller.start(request)).rejects.toThrow("Une réunion est déjà en cours.");
    expect(s.calls).toEqual([]);
    expect(s.phases).toEqual([]);
  });

  it("first ends whatever an earlier page left running natively, then starts with the retention's choice", async () => {
    const s = scene({ keepAudio: false });
    await s.controller.start(request);
    expect(s.calls).toEqual(["native cancel", "orphans []", "load", "native start m-1 false microphoneAndSystemAudio"]);
    expect(s.controller.recording).toBe(true);
    // The clean-up is done: a later start does not cancel again.
    await s.controller.cancel();
    s.calls.length = 0;
    await s.controller.start(request);
    expect(s.calls[0]).toBe("orphans []");
  });

  it("stays idle with the native failure when the native start fails", async () => {
    const s = scene();
    s.failures.nativeStart = { code: "meetingCaptureAlreadyRunning", message: "Une réunion est déjà en cours d’enregistrement." };
    await expect(s.controller.start(request)).rejects.toEqual(s.failures.nativeStart);
    expect(s.controller.recording).toBe(false);
    expect(s.controller.lastError).toBe("Une réunion est déjà en cours d’enregistrement.");
  });

  it("reports a clean-up that fails with its own words", async () => {
    const s = scene();
    s.failures.nativeCancel = { code: "meetingAudioRemoveFailed", message: "Impossible de supprimer un enregistrement temporaire." };
    await expect(s.controller.start(request)).rejects.toEqual(s.failures.nativeCancel);
    expect(s.controller.lastError).toBe("Un ancien audio temporaire n’a pas pu être supprimé : Impossible de supprimer un enregistrement temporaire.");
    s.failures.nativeCancel = null;
    s.failures.orphans = new Error("dossier illisible");
    await expect(s.controller.start(request)).rejects.toThrow("dossier illisible");
    expect(s.controller.lastError).toBe("Un ancien audio n’a pas pu être supprimé : dossier illisible");
    expect(s.calls).not.toContain("native start");
  });
});

describe("MeetingCaptureController stop", () => {
  it("saves the meeting, passes through finalizing once and keeps the diarization failure readable", async () => {
    const s = scene();
    await s.controller.start(request);
    s.setRecording(recording({ diarizationError: { code: "diarizationFailed", message: "Séparation impossible." } }));
    s.phases.length = 0;
    const meeting = await s.controller.stop();
    expect(meeting).toEqual({ id: "m-1", title: "Point hebdo", audioFileName: "m-1.wav" });
    expect(s.stored.meetings).toEqual([meeting]);
    expect(s.phases).toEqual(["finalizing", "idle"]);
    expect(s.controller.lastDiarizationError?.code).toBe("diarizationFailed");
  });

  it("after a failed native stop, the next start cancels first and then goes on", async () => {
    const s = scene();
    await s.controller.start(request);
    s.failures.nativeStop = { code: "noAudioCaptured", message: "Aucun son n’a été capturé." };
    await expect(s.controller.stop()).rejects.toEqual(s.failures.nativeStop);
    expect(s.controller.finalizing).toBe(false);
    expect(s.controller.recording).toBe(false);
    expect(s.controller.lastError).toBe("Aucun son n’a été capturé.");
    s.calls.length = 0;
    await s.controller.start(request);
    expect(s.calls[0]).toBe("native cancel");
    expect(s.controller.recording).toBe(true);
    expect(s.controller.lastError).toBeNull();
  });

  it("saves a meeting whose transcription failed with its audio and shows the failure", async () => {
    const s = scene({ keepAudio: false });
    await s.controller.start(request);
    s.setRecording(recording({ transcriptionError: { code: "dictationEngineUnavailable", message: "Le moteur de dictée est indisponible." } }));
    const meeting = await s.controller.stop();
    expect(meeting.audioFileName).toBe("m-1.wav");
    expect(s.stored.meetings).toHaveLength(1);
    expect(s.controller.lastTranscriptionError?.code).toBe("dictationEngineUnavailable");
    expect(s.controller.lastError).toBe("Le moteur de dictée est indisponible.");
  });

  it("resolves with the meeting when the failed save landed all the same", async () => {
    const s = scene();
    await s.controller.start(request);
    s.failures.save = 1;
    s.failures.saveAfterWrite = true;
    await expect(s.controller.stop()).resolves.toMatchObject({ id: "m-1" });
    expect(s.controller.lastError).toBe("écriture impossible");
    expect(s.controller.unsavedMeeting).toBeNull();
    expect(s.controller.finalizing).toBe(false);
  });

  it.each([
    ["the meeting is not stored", false],
    ["the store cannot even be read again", true],
  ])("when the save fails and %s, holds the meeting with its audio and leaves no finalizing", async (_name, unreadable) => {
    const s = scene();
    await s.controller.start(request);
    s.failures.save = 1;
    s.failures.unreadableAfterFailedSave = unreadable;
    await expect(s.controller.stop()).rejects.toThrow("écriture impossible");
    expect(s.controller.finalizing).toBe(false);
    expect(s.controller.recording).toBe(false);
    expect(s.controller.lastError).toBe("écriture impossible");
    expect(s.controller.unsavedMeeting).toEqual({ id: "m-1", title: "Point hebdo", audioFileName: "m-1.wav" });
    expect(s.calls).toContain("aside m-1");
  });

  it("saves a held meeting before the next start and spares its audio until then", async () => {
    const s = scene();
    await s.controller.start(request);
    s.failures.save = 2; // the stop's save and the first retry
    await expect(s.controller.stop()).rejects.toThrow("écriture impossible");
    s.calls.length = 0;
    await s.controller.start(request);
    expect(s.calls).toEqual(["load", "save m-1", "orphans [m-1.wav]", "load", "native start m-2 true microphoneAndSystemAudio"]);
    expect(s.controller.unsavedMeeting?.id).toBe("m-1");
    await s.controller.cancel();
    s.calls.length = 0;
    await s.controller.start(request);
    expect(s.calls.slice(0, 4)).toEqual(["load", "save m-1", "clear aside m-1", "orphans []"]);
    expect(s.stored.meetings.map((m) => m.id)).toEqual(["m-1"]);
    expect(s.controller.unsavedMeeting).toBeNull();
  });

  it("refuses a stop while not recording", async () => {
    const s = scene();
    await expect(s.controller.stop()).rejects.toThrow("Aucune réunion en cours à arrêter.");
    expect(s.calls).toEqual([]);
  });
});

describe("MeetingCaptureController cancel and capture failures", () => {
  it("does nothing while idle, and a failed cancel marks the native clean-up", async () => {
    const s = scene();
    await s.controller.cancel();
    expect(s.calls).toEqual([]);
    expect(s.phases).toEqual([]);
    await s.controller.start(request);
    s.failures.nativeCancel = { code: "meetingAudioRemoveFailed", message: "Impossible de supprimer un enregistrement temporaire." };
    await expect(s.controller.cancel()).rejects.toEqual(s.failures.nativeCancel);
    expect(s.controller.recording).toBe(false);
    s.failures.nativeCancel = null;
    s.calls.length = 0;
    await s.controller.start(request);
    expect(s.calls[0]).toBe("native cancel");
  });

  it("shows a system-audio failure during the meeting once", async () => {
    const s = scene();
    await s.controller.start(request);
    await Promise.resolve();
    s.phases.length = 0;
    const failure = { code: "systemAudioCaptureFailed", message: "La capture de l’audio système a échoué.", detail: "gone" };
    s.emitCaptureFailure(failure);
    s.emitCaptureFailure(failure);
    expect(s.phases).toEqual(["recording"]);
    expect(s.controller.lastCaptureFailure).toEqual(failure);
    expect(s.controller.lastError).toBe("La capture de l’audio système a échoué.");
    expect(s.controller.recording).toBe(true);
  });
});
