// What the meetings page needs to send a meeting off the machine: the cloud
// gate, the saved chat webhook and the web service's answers.
import { useMemo } from "react";
import type { BackendClient } from "../account/backend-client";
import { RELEASE_WEBHOOK_ORIGIN, type SecretStore, SLACK_WEBHOOK_SECRET, loadSlackWebhook, saveSlackWebhook } from "../dictation/destinations";
import type { MeetingRecord } from "./record";
import { type CloudGate, type SlackPostResult, askMeetingQuestion, postMeetingToSlack } from "./sharing";
import type { NativeCommands } from "../shell";
import { app as shellApp } from "../shell/plugins";

export interface MeetingSharing {
  gate: CloudGate;
  webhookStored(): Promise<boolean>;
  saveWebhook(text: string): Promise<boolean>;
  clearWebhook(): Promise<void>;
  post(meeting: MeetingRecord, labels: { decisions: string; actions: string; startedAt: string }): Promise<SlackPostResult>;
  ask(question: string, meeting: MeetingRecord): Promise<string>;
}

export function useMeetingSharing({
  native,
  client,
  cloudConsent,
  cloudDisabledByOrganization,
  workspaceId,
}: {
  native: NativeCommands;
  client: BackendClient | null;
  cloudConsent: boolean;
  // The selected workspace's effective policy forbids cloud services.
  cloudDisabledByOrganization: boolean;
  workspaceId(): string | null;
}): MeetingSharing {
  return useMemo(() => {
    const gate: CloudGate = { cloudConsent, cloudDisabledByOrganization };
    const secrets: SecretStore = {
      read: (key) => native.readSecret({ key }),
      store: async (key, value) => void (await native.storeSecret({ key, value })),
    };
    let origin: Promise<string> | null = null;
    // A development run posts to the stand-in's sink.
    const webhookOrigin = () =>
      (origin ??= shellApp.getWebhookOrigin().then(
        (value) => (typeof value === "string" && value !== "" ? value : RELEASE_WEBHOOK_ORIGIN),
        () => RELEASE_WEBHOOK_ORIGIN,
      ));
    return {
      gate,
      webhookStored: async () => (await loadSlackWebhook(secrets, await webhookOrigin())) !== null,
      saveWebhook: async (text) => saveSlackWebhook(secrets, await webhookOrigin(), text),
      clearWebhook: async () => void (await native.deleteSecret({ key: SLACK_WEBHOOK_SECRET })),
      post: async (record, labels) =>
        postMeetingToSlack({ record, gate, secrets, webhookOrigin: await webhookOrigin(), labels, fetch: (url, init) => window.fetch(url, init) }),
      ask: (question, record) =>
        askMeetingQuestion({
          record,
          question,
          gate,
          workspaceId: workspaceId() ?? undefined,
          answer: (q, r, workspace) => (client ? client.answerMeeting(q, r, workspace) : Promise.reject(new Error("Aucune session."))),
        }),
    };
  }, [native, client, cloudConsent, cloudDisabledByOrganization, workspaceId]);
}
