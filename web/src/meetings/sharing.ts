// Sending a meeting off the machine: its summary, decisions and action items
// posted to the chat webhook the user saved, and questions answered by the
// web service from its transcript. Both need the user's cloud consent and a
// workspace policy that allows cloud services.
import { type SecretStore, loadSlackWebhook, postToWebhook } from "../dictation/destinations";
import { type MeetingRecord, findParticipant, participantDisplayName } from "./record";

export interface CloudGate {
  cloudConsent: boolean;
  cloudDisabledByOrganization: boolean;
}

export type SlackAvailability = "ready" | "blockedByOrganization" | "cloudRefused" | "missingWebhook" | "nothingToSend";
export type QuestionAvailability = "ready" | "blockedByOrganization" | "cloudRefused" | "noTranscript";

export type SlackPostResult = { status: "sent" } | { status: "refused"; key: string } | { status: "failed"; key: string; params?: string[] };

export class MeetingQuestionRefused extends Error {
  readonly availability: Exclude<QuestionAvailability, "ready">;
  constructor(availability: Exclude<QuestionAvailability, "ready">) {
    super(`meetings.question.${availability}`);
    this.name = "MeetingQuestionRefused";
    this.availability = availability;
  }
}

const hasContent = (record: MeetingRecord) => record.summary !== null || record.decisions.length > 0 || record.actionItems.length > 0;

export function slackAvailability(record: MeetingRecord, gate: CloudGate & { webhookConfigured: boolean }): SlackAvailability {
  if (gate.cloudDisabledByOrganization) return "blockedByOrganization";
  if (!gate.cloudConsent) return "cloudRefused";
  if (!gate.webhookConfigured) return "missingWebhook";
  if (!hasContent(record)) return "nothingToSend";
  return "ready";
}

export function questionAvailability(record: MeetingRecord, gate: CloudGate): QuestionAvailability {
  if (gate.cloudDisabledByOrganization) return "blockedByOrganization";
  if (!gate.cloudConsent) return "cloudRefused";
  if (!record.segments.some((segment) => segment.text.trim() !== "")) return "noTranscript";
  return "ready";
}

export function slackMessageText(record: MeetingRecord, labels: { decisions: string; actions: string; startedAt: string }): string {
  const lines = [`*${record.title}*`, labels.startedAt];
  if (record.summary) {
    lines.push("", record.summary.overview);
    for (const point of record.summary.keyPoints) lines.push(`• ${point}`);
  }
  if (record.decisions.length > 0) {
    lines.push("", `*${labels.decisions}*`);
    for (const decision of record.decisions) lines.push(`• ${decision.text}`);
  }
  if (record.actionItems.length > 0) {
    lines.push("", `*${labels.actions}*`);
    for (const item of record.actionItems) {
      const assignee = findParticipant(record, item.assigneeSpeakerID);
      lines.push(`• ${item.text}${assignee ? ` — ${participantDisplayName(assignee)}` : ""}`);
    }
  }
  return lines.join("\n");
}

export interface SlackPostInput {
  record: MeetingRecord;
  gate: CloudGate;
  secrets: SecretStore;
  webhookOrigin: string;
  labels: { decisions: string; actions: string; startedAt: string };
  // The web engine's fetch: no token, no installation header.
  fetch(url: string, init: RequestInit): Promise<Response>;
}

export async function postMeetingToSlack(input: SlackPostInput): Promise<SlackPostResult> {
  const address = await loadSlackWebhook(input.secrets, input.webhookOrigin);
  const availability = slackAvailability(input.record, { ...input.gate, webhookConfigured: address !== null });
  if (availability !== "ready" || address === null) return { status: "refused", key: `meetings.slack.${availability}` };
  const outcome = await postToWebhook({ fetch: input.fetch }, address, slackMessageText(input.record, input.labels));
  if (outcome.status === "delivered") return { status: "sent" };
  return outcome.message.params
    ? { status: "failed", key: outcome.message.key, params: outcome.message.params }
    : { status: "failed", key: outcome.message.key };
}

export type AnswerFunction = (question: string, record: MeetingRecord, workspaceId?: string) => Promise<string>;

export async function askMeetingQuestion(input: {
  record: MeetingRecord;
  question: string;
  gate: CloudGate;
  answer: AnswerFunction;
  workspaceId?: string;
}): Promise<string> {
  const availability = questionAvailability(input.record, input.gate);
  if (availability !== "ready") throw new MeetingQuestionRefused(availability);
  return input.answer(input.question, input.record, input.workspaceId);
}
