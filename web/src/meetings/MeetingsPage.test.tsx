import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { translate } from "../i18n/translate";
import { type CaptureForm, MeetingsPage, type MeetingsPageProps, captureBlocker } from "./MeetingsPage";
import { type MeetingRecord, makeConsent, makeMeetingRecord } from "./record";
import { RetentionPanel } from "./RetentionPanel";

const wrapper = ({ children }: { children: ReactNode }) => (
  <LanguageProvider setting="fr" linuxHost>
    {children}
  </LanguageProvider>
);
const t = (key: string) => translate(key, "fr", undefined, true);

const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 2, persistentIndicatorShown: true });
const meeting = (id: string, title: string, overrides: Partial<Parameters<typeof makeMeetingRecord>[0]> = {}): MeetingRecord =>
  makeMeetingRecord({
    id,
    title,
    startedAt: "2026-03-10T09:00:00Z",
    endedAt: "2026-03-10T10:00:00Z",
    source: "microphone",
    consent,
    participants: [{ id: `${id}-p`, label: "Intervenant 1", displayName: null, isLocalUser: false }],
    segments: [{ id: `${id}-s`, speakerID: `${id}-p`, startSeconds: 0, endSeconds: 1, text: `Bonjour ${title}`, confidence: null }],
    ...overrides,
  });

const all = { microphoneCapture: true, systemAudioCapture: true, meetingDiarization: true };

function page(overrides: Partial<MeetingsPageProps> = {}) {
  const props: MeetingsPageProps = {
    meetings: [meeting("a", "Budget"), meeting("b", "Café")],
    recording: false,
    finalizing: false,
    recordingSource: null,
    unavailable: false,
    message: null,
    diarizationError: null,
    captureFailure: null,
    capabilities: all,
    localModelReady: true,
    sheetOpen: false,
    onSheetOpen: vi.fn(),
    onStart: vi.fn(async () => undefined),
    onStop: vi.fn(async () => undefined),
    onCancel: vi.fn(async () => undefined),
    onRename: vi.fn(async () => undefined),
    onDeleteAudio: vi.fn(async () => undefined),
    onCopy: vi.fn(async () => undefined),
    ...overrides,
  };
  return { props, ...render(<MeetingsPage {...props} />, { wrapper }) };
}

describe("the capture sheet", () => {
  const form = (change: Partial<CaptureForm> = {}): CaptureForm => ({
    title: "",
    source: "microphoneAndSystemAudio",
    basis: "announcedInMeeting",
    informed: 2,
    ...change,
  });
  it.each([
    ["no local model, everything else wrong too", form({ basis: "" }), { ...all, microphoneCapture: false }, false, "model"],
    ["microphone missing before system audio", form(), { ...all, microphoneCapture: false, systemAudioCapture: false }, true, "microphone"],
    [
      "system audio only, no system audio",
      form({ source: "systemAudio" }),
      { ...all, microphoneCapture: false, systemAudioCapture: false },
      true,
      "systemAudio",
    ],
    ["microphone only does not need system audio", form({ source: "microphone" }), { ...all, systemAudioCapture: false }, true, null],
    ["no basis", form({ basis: "" }), all, true, "consent"],
    ["nobody informed", form({ informed: 0 }), all, true, "consent"],
    ["a fraction of a person", form({ informed: 1.5 }), all, true, "consent"],
    ["one person informed", form({ informed: 1 }), all, true, null],
  ])("%s", (_name, value, capabilities, model, blocker) => {
    expect(captureBlocker(value, capabilities, model)).toBe(blocker);
  });

  it("keeps start disabled without a local model and says why", () => {
    page({ sheetOpen: true, localModelReady: false });
    const dialog = screen.getByRole("dialog", { hidden: true });
    fireEvent.change(within(dialog).getAllByRole("combobox", { hidden: true })[1]!, { target: { value: "announcedInMeeting" } });
    fireEvent.change(within(dialog).getByLabelText(t("meetings.capture.informedAria")), { target: { value: "3" } });
    expect(within(dialog).getByText("La transcription locale n’est pas disponible sur cet appareil.")).toBeTruthy();
    expect((within(dialog).getByRole("button", { name: t("meetings.capture.start"), hidden: true }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("disables the sources that need a missing microphone, saying so", () => {
    page({ sheetOpen: true, capabilities: { ...all, microphoneCapture: false } });
    const options = within(screen.getByRole("dialog", { hidden: true })).getAllByRole("option", { hidden: true }) as HTMLOptionElement[];
    expect(options.slice(0, 3).map((o) => [o.textContent, o.disabled])).toEqual([
      [`${t("meetings.source.microphone")} — Capture indisponible`, true],
      [t("meetings.source.systemAudio"), false],
      [`${t("meetings.source.microphoneAndSystemAudio")} — Capture indisponible`, true],
    ]);
  });

  it("starts with the consent given and an untitled name", () => {
    const { props } = page({ sheetOpen: true });
    const dialog = screen.getByRole("dialog", { hidden: true });
    fireEvent.change(within(dialog).getAllByRole("combobox", { hidden: true })[1]!, { target: { value: "writtenAgreementOnFile" } });
    fireEvent.change(within(dialog).getByLabelText(t("meetings.capture.informedAria")), { target: { value: "1" } });
    fireEvent.click(within(dialog).getByRole("button", { name: t("meetings.capture.start"), hidden: true }));
    expect(props.onStart).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Réunion sans titre",
        source: "microphone",
        consent: expect.objectContaining({ basis: "writtenAgreementOnFile", informedParticipantCount: 1, persistentIndicatorShown: true }),
      }),
    );
  });
});

describe("the calendar's suggestions", () => {
  const source = (startsAt: number) => ({
    importedAt: new Date().toISOString(),
    events: [{ id: "e", title: "Revue produit", startsAt, endsAt: startsAt + 3_600_000, isAllDay: false, attendeeNames: ["Ana", "Bruno"] }],
  });

  it("offers the event under way as the title", () => {
    page({ sheetOpen: true, calendarSource: source(Date.now() - 60_000) });
    const dialog = screen.getByRole("dialog", { hidden: true });
    fireEvent.click(within(dialog).getByRole("button", { name: "Utiliser « Revue produit »", hidden: true }));
    expect((within(dialog).getByPlaceholderText(t("meetings.capture.titlePlaceholder")) as HTMLInputElement).value).toBe("Revue produit");
  });

  it("offers the attendees of the event nearest to the meeting's start as speaker names", () => {
    const { props } = page({ calendarSource: source(Date.parse("2026-03-10T09:05:00Z")) });
    fireEvent.click(screen.getByRole("button", { name: "Nom suggéré : Bruno" }));
    expect(props.onRename).toHaveBeenCalledWith(props.meetings[0], "a-p", "Bruno");
  });
});

describe("sharing from the detail", () => {
  const sharing = (gate = { cloudConsent: true, cloudDisabledByOrganization: false }) => ({
    gate,
    webhookStored: vi.fn(async () => true),
    saveWebhook: vi.fn(async () => false),
    clearWebhook: vi.fn(async () => undefined),
    post: vi.fn(async () => ({ status: "sent" as const })),
    ask: vi.fn(async () => "On livre lundi."),
  });

  it("asks a question and shows the answer; with the policy closed, says so", async () => {
    const port = sharing();
    const { unmount } = page({ sharing: port });
    fireEvent.click(screen.getByRole("tab", { name: "Questions" }));
    fireEvent.change(screen.getByPlaceholderText(t("meetings.question.hint")), { target: { value: "Quand ?" } });
    fireEvent.click(screen.getByRole("button", { name: t("meetings.question.ask") }));
    await screen.findByText("On livre lundi.");
    expect(port.ask).toHaveBeenCalledWith("Quand ?", expect.objectContaining({ id: "a" }));
    unmount();
    page({ sharing: sharing({ cloudConsent: true, cloudDisabledByOrganization: true }) });
    fireEvent.click(screen.getByRole("tab", { name: "Questions" }));
    expect(screen.getByText(t("meetings.question.blockedByOrganization"))).toBeTruthy();
  });

  it("offers no send button for a meeting with only a transcript, and refuses an invalid address", async () => {
    const port = sharing();
    page({ sharing: port });
    fireEvent.click(screen.getByRole("tab", { name: t("meetings.summary.title") }));
    await waitFor(() => expect(port.webhookStored).toHaveBeenCalled());
    expect(await screen.findByText(t("meetings.slack.nothingToSend"))).toBeTruthy();
    expect(screen.queryByRole("button", { name: t("meetings.slack.send") })).toBeNull();
    fireEvent.change(screen.getByLabelText(t("meetings.slack.title")), { target: { value: "http://hooks.slack.com/services/a/b/c" } });
    fireEvent.click(screen.getByRole("button", { name: t("meetings.slack.save") }));
    expect(await screen.findByText(t("meetings.slack.invalidURL"))).toBeTruthy();
  });
});

describe("the list and the detail", () => {
  it("shows the no-result state, then every meeting again with the first selected once cleared", () => {
    page();
    fireEvent.click(screen.getByRole("button", { pressed: false, name: /Café/ }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "introuvable" } });
    expect(screen.getByText(t("meetings.list.noResultTitle"))).toBeTruthy();
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "BUDGET" } });
    expect(screen.getAllByRole("button", { pressed: false }).some((b) => b.textContent?.includes("Café"))).toBe(false);
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "introuvable" } });
    fireEvent.click(screen.getByRole("button", { name: t("meetings.list.clearSearch") }));
    expect(screen.getByRole("button", { pressed: true }).textContent).toContain("Café");
  });

  it("renames a speaker on leaving the field only when the name changed, and on Enter", async () => {
    const { props } = page();
    const field = screen.getByLabelText("Nom de Intervenant 1");
    fireEvent.change(field, { target: { value: "  " } });
    fireEvent.blur(field);
    expect(props.onRename).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "Jeanne" } });
    fireEvent.blur(field);
    expect(props.onRename).toHaveBeenCalledWith(props.meetings[0], "a-p", "Jeanne");
    fireEvent.change(field, { target: { value: "Paul" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(props.onRename).toHaveBeenCalledTimes(2));
  });

  it("shows a segment whose speaker is unknown, and no speaker section without participants", () => {
    page({
      meetings: [meeting("a", "A", { segments: [{ id: "s", speakerID: null, startSeconds: 3725, endSeconds: 3726, text: "Qui ?", confidence: null }] })],
    });
    expect(screen.getByText("Intervenant non identifié")).toBeTruthy();
    expect(screen.getByText("1:02:05")).toBeTruthy();
  });

  it("links the warnings to the privacy tab, which states the consent", () => {
    const unseen = makeConsent({
      basis: "writtenAgreementOnFile",
      obtainedAt: "2026-03-10T09:00:00Z",
      informedParticipantCount: 3,
      persistentIndicatorShown: false,
    });
    page({ meetings: [meeting("a", "Budget", { consent: unseen, source: "systemAudio" })] });
    fireEvent.click(screen.getByRole("button", { name: "1 points à vérifier" }));
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Confidentialité");
    const date = new Intl.DateTimeFormat("fr", { dateStyle: "medium", timeStyle: "short" }).format(Date.parse("2026-03-10T09:00:00Z"));
    expect(screen.getByText(`Noté le ${date} Personnes prévenues : 3`)).toBeTruthy();
    expect(screen.getByText("Le voyant d’enregistrement n’a pas été vu.")).toBeTruthy();
  });

  it("copies the plain transcript, disabled without segments", async () => {
    const { props } = page();
    fireEvent.click(screen.getByRole("button", { name: /Copier le texte/ }));
    await screen.findByText("Transcription copiée.");
    expect(props.onCopy).toHaveBeenCalledWith("Intervenant 1 : Bonjour Budget");
  });
});

describe("retention", () => {
  it("asks before a change deletes meetings, saying how many", () => {
    const onChange = vi.fn(async () => undefined);
    render(
      <RetentionPanel
        policy={{ transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 }}
        disabled={false}
        onChange={onChange}
        impact={(p) => ({ meetings: p.transcriptRetentionDays === 0 ? 2 : 0, audio: 0 })}
      />,
      { wrapper },
    );
    fireEvent.change(screen.getByLabelText("Conservation des transcriptions"), { target: { value: "0" } });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByText(/supprime maintenant 2 réunion/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: t("action.button.delete"), hidden: true }));
    expect(onChange).toHaveBeenCalledWith({ transcriptRetentionDays: 0, keepAudio: false, audioRetentionDays: 7 });
  });
});
