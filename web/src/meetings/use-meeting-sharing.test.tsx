import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../account/backend-client";
import { makeConsent, makeMeetingRecord } from "./record";
import { MeetingQuestionRefused } from "./sharing";
import type { NativeCommands } from "../shell";
import { useMeetingSharing } from "./use-meeting-sharing";

const record = makeMeetingRecord({
  id: "m",
  title: "Revue",
  startedAt: "2026-03-10T09:00:00Z",
  endedAt: "2026-03-10T10:00:00Z",
  source: "microphone",
  consent: makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 2, persistentIndicatorShown: true }),
  segments: [{ id: "s", speakerID: null, startSeconds: 0, endSeconds: 1, text: "On livre lundi.", confidence: null }],
});

describe("the meetings' cloud gate", () => {
  it.each([
    ["the workspace allows cloud services", false, "answered"],
    ["the workspace forbids them", true, "blockedByOrganization"],
  ])("asks the service with the selected workspace only when %s", async (_name, forbidden, outcome) => {
    const answerMeeting = vi.fn(async () => "Lundi.");
    const client = { answerMeeting } as unknown as BackendClient;
    const { result } = renderHook(() =>
      useMeetingSharing({ native: {} as NativeCommands, client, cloudConsent: true, cloudDisabledByOrganization: forbidden, workspaceId: () => "ws-2" }),
    );
    const asked = result.current.ask("Quand ?", record).then(
      () => "answered",
      (error: unknown) => (error instanceof MeetingQuestionRefused ? error.availability : String(error)),
    );
    expect(await asked).toBe(outcome);
    expect(answerMeeting.mock.calls).toEqual(forbidden ? [] : [["Quand ?", record, "ws-2"]]);
  });
});
