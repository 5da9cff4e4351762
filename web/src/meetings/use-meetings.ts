// The meetings store and capture controller of this run, opened once at
// start-up, and the page's actions run one after the other.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { Translate } from "../i18n/translate";
import { MeetingCaptureController, type StartRequest } from "./capture-controller";
import { buildMeetingRecord, captureStorePort } from "./capture-port";
import type { MeetingCaptureCommands } from "./ports";
import { type CalendarSource, type CalendarSourceStore, chooseCalendarFile, importCalendar } from "./calendar";
import type { MeetingRecord, MeetingSourceKind, RetentionPolicy } from "./record";
import { type MeetingStore, type MeetingsDocument, type SetAsideMeetings, applyRetention, openMeetings } from "./store";
import type { NativeEvents } from "../shell/ports";
import { errorText } from "../ui/error-text";

export interface MeetingsOpener {
  open(): Promise<{ store: MeetingStore; aside: SetAsideMeetings }>;
  openCalendar?(): Promise<CalendarSourceStore>;
}

export type MeetingController = MeetingCaptureController<MeetingRecord, MeetingsDocument>;

export interface MeetingsView {
  meetings: readonly MeetingRecord[];
  retentionPolicy: RetentionPolicy;
  unavailable: boolean;
  opened: boolean;
  recording: boolean;
  finalizing: boolean;
  recordingSource: MeetingSourceKind | null;
  message: string | null;
  controller: MeetingController | null;
  sheetOpen: boolean;
  setSheetOpen(open: boolean): void;
  start(request: StartRequest): Promise<void>;
  stop(): Promise<void>;
  cancel(): Promise<void>;
  renameSpeaker(meeting: MeetingRecord, participantId: string, name: string): Promise<void>;
  deleteAudio(meeting: MeetingRecord): Promise<void>;
  changeRetention(policy: RetentionPolicy): Promise<void>;
  // How many meetings, and how many kept recordings, a policy would delete now.
  retentionImpact(policy: RetentionPolicy): { meetings: number; audio: number };
  calendarSource: CalendarSource | null;
  calendarMessage: string | null;
  importCalendar(): Promise<void>;
  clearCalendar(): Promise<void>;
}

export const MEETINGS_OPENING_MEASURE = "tovrelin:meetings-opening";
export const MEETINGS_TRANSCRIPTS_MEASURE = "tovrelin:meetings-transcripts";

const EMPTY: MeetingsDocument = { version: 1, meetings: [], retentionPolicy: { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 } };

export interface UseMeetingsOptions {
  opener: MeetingsOpener | null | undefined;
  events: NativeEvents;
  tRef: { current: Translate };
  // The native capture commands; tests give their own.
  captureCommands?: MeetingCaptureCommands;
}

export function useMeetings({ opener, events, tRef, captureCommands }: UseMeetingsOptions): MeetingsView {
  const [document, setDocument] = useState<MeetingsDocument>(EMPTY);
  const [unavailable, setUnavailable] = useState(false);
  const [opened, setOpened] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [recordingSource, setRecordingSource] = useState<MeetingSourceKind | null>(null);
  const [controller, setController] = useState<MeetingController | null>(null);
  const storeRef = useRef<MeetingStore | null>(null);
  const [calendarSource, setCalendarSource] = useState<CalendarSource | null>(null);
  const [calendarMessage, setCalendarMessage] = useState<string | null>(null);
  const calendarRef = useRef<Promise<CalendarSourceStore> | null>(null);
  const calendarStore = useCallback(() => {
    if (!opener?.openCalendar) return Promise.reject(new Error("calendar unavailable"));
    calendarRef.current ??= opener.openCalendar();
    return calendarRef.current;
  }, [opener]);

  // The kept calendar, read once; a failure leaves none, silently.
  useEffect(() => {
    if (!opener?.openCalendar) return;
    let live = true;
    calendarStore()
      .then((store) => store.load())
      .then(
        (source) => live && setCalendarSource(source),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [opener, calendarStore]);
  const queue = useRef<Promise<unknown>>(Promise.resolve());

  const enqueue = useCallback(<T>(action: () => Promise<T>): Promise<T> => {
    const run = queue.current.then(action);
    queue.current = run.catch(() => undefined);
    return run;
  }, []);

  useEffect(() => {
    if (!opener) return;
    let live = true;
    const began = performance.now();
    opener
      .open()
      .then(async ({ store, aside }) => {
        const result = await openMeetings(store, aside);
        // For the hand-run benchmark of a long-time user's opening.
        performance.measure(MEETINGS_OPENING_MEASURE, { start: began });
        if (!live) return;
        storeRef.current = store;
        setDocument({ ...result.document });
        setController(
          new MeetingCaptureController({
            store: captureStorePort(store, aside),
            buildMeeting: buildMeetingRecord,
            ...(captureCommands ? { commands: captureCommands } : {}),
            listenCaptureFailure: (handler) => events.listen("meeting-capture-failed", handler),
          }),
        );
        setOpened(true);
        // The list shows first; the transcripts follow, ahead of any action.
        await enqueue(async () => {
          const full = await store.loadOrEmpty();
          performance.measure(MEETINGS_TRANSCRIPTS_MEASURE, { start: began });
          if (live) setDocument({ ...full });
        });
      })
      .catch((error: unknown) => {
        if (!live) return;
        setUnavailable(true);
        setMessage(errorText(error, tRef.current));
      });
    return () => {
      live = false;
    };
  }, [opener, events, tRef, captureCommands, enqueue]);

  const subscribe = useCallback((listener: () => void) => (controller ? controller.subscribe(listener) : () => undefined), [controller]);
  const phase = useSyncExternalStore(subscribe, () =>
    controller ? `${controller.recording ? "recording" : controller.finalizing ? "finalizing" : "idle"}|${controller.lastError ?? ""}` : "idle|",
  );
  const recording = phase.startsWith("recording");
  const finalizing = phase.startsWith("finalizing");
  const controllerError = controller?.lastError ?? null;

  const reload = useCallback(async () => {
    const store = storeRef.current;
    if (!store) return;
    setDocument({ ...(await store.loadOrEmpty()) });
  }, []);

  // A failed store action: show what is really stored, and both errors when
  // that cannot be read either.
  const failStoreAction = useCallback(
    async (error: unknown) => {
      const first = errorText(error, tRef.current);
      try {
        await reload();
        setMessage(first);
      } catch (second) {
        setMessage(`${first} ${errorText(second, tRef.current)}`);
      }
    },
    [reload, tRef],
  );

  const busy = () => controller !== null && (controller.recording || controller.finalizing);
  // Checked when asked and again when the action's turn comes.
  const refuseWhileBusy = (): Promise<void> | null => {
    if (!busy()) return null;
    setMessage(tRef.current("error.native.meetingRecordingInProgress"));
    return Promise.resolve();
  };
  // A change to the stored document, queued behind the capture's own steps and
  // refused while a meeting records or finalises; `change` answers whether
  // there is anything to save.
  const changeDocument = (change: (current: MeetingsDocument, store: MeetingStore) => boolean, doneKey: string): Promise<void> =>
    refuseWhileBusy() ??
    enqueue(async () => {
      setMessage(null);
      const store = storeRef.current;
      if (!store) return;
      if (busy()) {
        setMessage(tRef.current("error.native.meetingRecordingInProgress"));
        return;
      }
      try {
        const current = await store.loadOrEmpty();
        if (!change(current, store)) return;
        await store.save(current);
        setDocument({ ...current });
        setMessage(tRef.current(doneKey));
      } catch (error) {
        await failStoreAction(error);
      }
    });

  const view: MeetingsView = {
    meetings: unavailable ? [] : document.meetings,
    retentionPolicy: document.retentionPolicy,
    unavailable,
    opened,
    recording,
    finalizing,
    recordingSource,
    message: message ?? controllerError,
    controller,
    sheetOpen,
    setSheetOpen,
    start: (request) =>
      enqueue(async () => {
        setMessage(null);
        if (!controller || unavailable) return;
        try {
          await controller.start(request);
          setRecordingSource(request.source as MeetingSourceKind);
        } catch (error) {
          setMessage(errorText(error, tRef.current));
        }
      }),
    stop: () =>
      enqueue(async () => {
        setMessage(null);
        if (!controller) return;
        try {
          await controller.stop();
        } catch (error) {
          setMessage(errorText(error, tRef.current));
        } finally {
          setRecordingSource(null);
        }
        try {
          await reload();
        } catch (error) {
          setMessage(errorText(error, tRef.current));
        }
      }),
    cancel: async () => {
      setMessage(null);
      if (!controller) return;
      setRecordingSource(null);
      try {
        await controller.cancel();
      } catch (error) {
        setMessage(errorText(error, tRef.current));
      }
    },
    renameSpeaker: (meeting, participantId, name) =>
      enqueue(async () => {
        setMessage(null);
        const store = storeRef.current;
        if (!store) return;
        await store.renameSpeaker(meeting.id, participantId, name);
        await reload();
      }),
    deleteAudio: (meeting) =>
      changeDocument((current, store) => {
        const index = current.meetings.findIndex((m) => m.id === meeting.id);
        if (index < 0) return false;
        current.meetings[index] = store.deleteAudio(current.meetings[index]!);
        return true;
      }, "meetings.audio.deleted"),
    changeRetention: (policy) =>
      changeDocument((current) => {
        current.retentionPolicy = { ...policy };
        return true;
      }, "meetings.retention.saved"),
    calendarSource,
    calendarMessage,
    importCalendar: async () => {
      setCalendarMessage(null);
      try {
        const text = await chooseCalendarFile(tRef.current);
        if (text === null) return;
        const { source } = importCalendar(text, Date.now());
        if (source.events.length === 0) {
          setCalendarMessage(tRef.current("meetings.calendar.noEvent"));
          return;
        }
        await (await calendarStore()).save(source);
        setCalendarSource(source);
      } catch (error) {
        setCalendarMessage(errorText(error, tRef.current));
      }
    },
    clearCalendar: async () => {
      setCalendarMessage(null);
      try {
        await (await calendarStore()).clear();
        setCalendarSource(null);
      } catch (error) {
        setCalendarMessage(errorText(error, tRef.current));
      }
    },
    retentionImpact: (policy) => {
      const { outcome } = applyRetention(policy, document.meetings, Date.now());
      return { meetings: outcome.deletedMeetingIDs.length, audio: outcome.audioForgottenMeetingIDs.length };
    },
  };
  return view;
}
