// The capture controller's view of the meetings store and record model.
import type { MeetingBuilder, MeetingStorePort } from "./ports";
import { type MeetingConsent, type MeetingRecord, meetingFromRecording, retainedAudioFileName } from "./record";
import type { MeetingStore, MeetingsDocument, SetAsideMeetings } from "./store";

export function captureStorePort(store: MeetingStore, aside: SetAsideMeetings): MeetingStorePort<MeetingRecord, MeetingsDocument> {
  return {
    load: () => store.loadOrEmpty(),
    save: async (document) => void (await store.save(document)),
    withMeeting: (document, meeting) => ({ ...document, meetings: [...document.meetings, meeting] }),
    removeOrphanedAudio: async (spare) => void (await store.removeOrphanedAudio([...spare, ...(await aside.fileNames())])),
    setAside: (meeting) => aside.add(meeting),
    clearAside: (id) => aside.remove(id),
    audioFileNameOf: (meeting) => retainedAudioFileName(meeting.audio),
  };
}

export const buildMeetingRecord: MeetingBuilder<MeetingRecord, MeetingsDocument> = ({ id, title, source, consent, recording, retentionPolicy }) =>
  meetingFromRecording({ id, title, source, consent: consent as unknown as MeetingConsent }, recording, retentionPolicy);
