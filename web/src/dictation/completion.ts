// What happens to a final transcript: shaped, sent to a destination or
// checked for the spoken Enter, translated and restyled, fitted to the
// field, delivered, then recorded and reported.
import { type HistoryEntry, type LearningEvent, type Library, applyHistoryRetention, appendToNote, prependHistoryEntry } from "../library/library";
import { mergeTextResources } from "../dictation-context/resources";
import { chooseDictationMode, modeAutoInsert, readModeRules } from "../dictation-context/modes";
import { applicationCategory, chooseWritingStyle } from "../dictation-context/styles";
import { type CommandInstruction, commandTriggerWordList, parseCommandInstruction } from "../dictation-context/commands";
import { type DeveloperContext, developerContextAllowed, formatDeveloperContext, isDeveloperContextFresh } from "../dictation-context/developer";
import { polishWritingSamples, withContextBlocks } from "../dictation-context/polish";
import { observeDictionaryCorrection } from "../dictionary/learning";
import { detectPressEnter, shapeTranscript, snippetMarkupFor } from "../text/pipeline";
import type { FieldContext } from "../shell";
import type { CommandPreview, Destination } from "./controls";
import { type ControllerPorts, type DictationTarget, type DictationTiming, timingFigures } from "./controller-ports";
import { type DeliveryResult, deliverDictation, insertionMessage } from "./delivery";
import type { DestinationOutcome } from "./destinations";
import { joinWithFieldContext } from "./field-join";
import { detectWrongLanguage } from "./language-check";
import { type MetricFields, insertionOutcome } from "../metrics/model";

export const SCRATCHPAD_NOTE_ID = "main";
export const SCRATCHPAD_LIMIT = 12_000;
const AUTO_TONE_TIMEOUT_MS = 2500;

// What the completion reads and drives of the dictation controller.
export interface CompletingDictation {
  readonly ports: ControllerPorts;
  readonly mute: { end(): Promise<void> };
  readonly state: { readonly elapsed: number };
  liveActive: boolean;
  fieldContext: FieldContext | null;
  target: DictationTarget | null;
  timing: DictationTiming | null;
  readonly language: string;
  lastDeliveredText: string;
  pendingDestination: Destination | null;
  setStatus(key: string): void;
  showTranscript(text: string): void;
  secureField(): boolean;
  locale(): string;
  takeVoiceCommand(): boolean;
  rollbackLive(): void;
  notice(text: string): void;
  notify(category: "dictationFailure" | "crashRecovery" | "dictionaryLearning", body: string): void;
  quietly<T>(name: string, call: Promise<T>): Promise<T | undefined>;
  offerCommandPreview(preview: CommandPreview): void;
}

// The library change of one delivered dictation: the history entry first
// (at most the history limit, then the retention), and the text appended to
// the scratchpad when asked and it still fits. Answers whether it fitted.
export function recordDictation(library: Library, entry: HistoryEntry, scratchpad: string | null, now: string): { library: Library; scratchpadFull: boolean } {
  let next = applyHistoryRetention(prependHistoryEntry(library, entry), Date.parse(now));
  let scratchpadFull = false;
  if (scratchpad !== null) {
    const note = next.notes.find((n) => n.id === SCRATCHPAD_NOTE_ID);
    const content = note && note.content !== "" ? `${note.content}\n\n${scratchpad}` : scratchpad;
    if (content.length <= SCRATCHPAD_LIMIT) next = appendToNote(next, SCRATCHPAD_NOTE_ID, scratchpad, now);
    else scratchpadFull = true;
  }
  return { library: next, scratchpadFull };
}

// The history entry's text replaced by the automatic tone's answer.
export function retoneHistoryEntry(library: Library, id: string, text: string, previous: string): Library {
  const index = library.history.findIndex((e) => e.id === id);
  if (index < 0) return library;
  const history = [...library.history];
  const entry = history[index]!;
  history[index] = { ...entry, text, rawText: entry.rawText ?? previous };
  return { ...library, history };
}

export async function completeDictation(controller: CompletingDictation, transcript: string, provider: "cloudStreaming" | "localWhisper"): Promise<void> {
  const { ports } = controller;
  const { native, t } = ports;
  const library = ports.library();
  const settings = library.settings;
  const locale = controller.locale();
  const resources = mergeTextResources(library, ports.sharedResources?.() ?? null, locale);
  const shaped = shapeTranscript(transcript, { snippets: resources.snippets, aliases: resources.aliases, autoFormat: settings.autoFormat, locale });
  const raw = shaped.text.trim();
  void controller.mute.end();

  const destination = controller.pendingDestination;
  let final = raw;
  let pressEnter = false;
  if (destination === null) {
    const enter = detectPressEnter(raw, settings.pressEnterEnabled);
    if (enter) {
      final = enter.text;
      pressEnter = true;
    }
  }

  if (final === "") {
    controller.pendingDestination = null;
    controller.rollbackLive();
    controller.takeVoiceCommand();
    if (pressEnter) {
      await controller.quietly("hide_dictation_overlay", native.hideDictationOverlay());
      await native.pressEnter().catch((error: unknown) => controller.notice(ports.errorText(error)));
      controller.setStatus("state.dictation.idle");
    } else {
      const text = t("dictation.status.noSpeech");
      void controller.quietly("set_overlay_phase", native.setOverlayPhase({ phase: "failed", message: text }));
      controller.setStatus("dictation.status.noSpeech");
      controller.notify("dictationFailure", text);
    }
    controller.timing = null;
    return;
  }
  ports.lastDictationCheck("ok", t("diagnostics.check.lastDictationOk"));

  const target = controller.target;
  const mode = chooseDictationMode(readModeRules(library.dictationModeRules), target);
  let text = final;
  const writing = ports.writing;
  if (destination === null && settings.liveTranslation && writing) {
    try {
      text = await writing.translate(text, settings.translationLanguage);
    } catch (error) {
      controller.notice(ports.errorText(error));
    }
  }
  if (destination === null && writing && (mode?.writingStyle || mode?.customInstruction)) {
    try {
      text = await writing.polish({
        action: mode.customInstruction ? "custom" : "polish",
        text,
        style: mode.writingStyle ?? settings.preferredStyle,
        instruction: mode.customInstruction ?? null,
      });
    } catch (error) {
      controller.notice(t("dictation.toast.modeFailed", { mode: mode.name, detail: ports.errorText(error) }));
    }
  }

  // A spoken AI command: the whole dictation when it was started as one,
  // else an instruction said after a trigger word inside the dictation.
  const explicit = controller.takeVoiceCommand();
  if (explicit) void controller.quietly("set_escape_cancel", native.setEscapeCancel({ active: false }));
  const command = explicit
    ? { content: "", instruction: text }
    : destination === null
      ? parseCommandInstruction(text, commandTriggerWordList(settings.commandTriggerWords))
      : null;
  if (command !== null) {
    controller.pendingDestination = null;
    controller.timing = null;
    await runVoiceCommand(controller, command, explicit);
    return;
  }

  const live = controller.liveActive;
  controller.liveActive = false;
  const autoInsert = modeAutoInsert(mode, settings.autoInsert);
  const field = controller.fieldContext;
  const secure = controller.secureField();
  const style = chooseWritingStyle({
    executable: target?.executable,
    preferredStyle: settings.preferredStyle,
    categoryStyleProfiles: library.categoryStyleProfiles,
    applicationStyleProfiles: library.applicationStyleProfiles,
    modeStyle: mode?.writingStyle ?? null,
  });
  const delivered =
    live || destination !== null || !field || field.isSecure || secure
      ? text
      : joinWithFieldContext(text, {
          prefix: field.prefix,
          suffix: field.suffix,
          hasSelection: (field.selection ?? "").trim() !== "",
          style,
          category: applicationCategory(target?.executable),
          properNouns: resources.properNouns,
          contextAware: settings.contextAwarenessEnabled && ports.policy().allowsContextAwareness,
        });

  let outcome: DestinationOutcome | null = null;
  const result: DeliveryResult =
    destination !== null
      ? await (async () => {
          outcome = ports.destinations
            ? await ports.destinations.send(destination, delivered)
            : { status: "failed", message: { key: "dictation.destination.calendarDraftFailed" } };
          return { insertion: { code: "destination" }, enterSent: false, enterError: null };
        })()
      : await deliverDictation(
          {
            finalizeLiveText: (value) => native.finalizeLiveText({ text: value }),
            insertText: (value, restoreClipboard, snippetMarkup) => native.insertText({ text: value, restoreClipboard, snippetMarkup }),
            copyText: (value) => native.copyText({ text: value }),
            pressEnter: () => native.pressEnter(),
          },
          {
            text: delivered,
            snippetMarkup: snippetMarkupFor(shaped, delivered),
            liveActive: live,
            autoInsert,
            restoreClipboard: settings.restoreClipboard,
            pressEnter,
          },
        );
  if (result.enterError !== null) controller.notice(ports.errorText(result.enterError));
  const application = destination === null ? await controller.quietly("focused_application", native.focusedApplication()) : null;
  const timing = timingFigures(controller.timing);
  controller.timing = null;
  recordDeliveryMetrics(ports, {
    insertionCode: destination === null ? result.insertion.code : null,
    durationMilliseconds: controller.state.elapsed * 1000,
    ...timing,
    language: controller.language,
    provider,
    applicationBundleIdentifier: executableName(target?.executable),
  });

  // A secure field's text is never kept: no history entry, no scratchpad,
  // no audio.
  const secret = secure || result.insertion.code === "secureField";
  const entry: HistoryEntry = {
    id: ports.uuid(),
    date: new Date(ports.epochNow()).toISOString(),
    text,
    duration: Math.round(controller.state.elapsed),
    ...(application?.name ? { targetApplication: application.name } : {}),
    ...timing,
    insertionResultCode: result.insertion.code,
    ...(result.insertion.params ? { insertionResultParams: result.insertion.params } : {}),
    provider,
    ...(raw !== text ? { rawText: raw } : {}),
  };
  let scratchpadFull = false;
  if (!secret) {
    let outcome: { scratchpadFull: boolean } = { scratchpadFull: false };
    let learned: LearningEvent | null = null;
    const saved = ports.updateLibrary((current) => {
      const recorded = recordDictation(current, entry, settings.saveToNotes ? raw : null, entry.date);
      outcome = recorded;
      // Only a text that reached the field as the pipeline shaped it says
      // what the user wants written for what was heard.
      if (text !== final) return recorded.library;
      const observed = observeDictionaryCorrection(transcript, final, recorded.library, settings, entry.date, ports.uuid);
      learned = observed.learned;
      return observed.library;
    });
    scratchpadFull = outcome.scratchpadFull;
    const taught = learned as LearningEvent | null;
    if (taught) controller.notify("dictionaryLearning", t("notification.dictionaryLearning.body", { spoken: taught.spokenText, term: taught.dictionaryTerm }));
    void saved
      .then(() => {
        // Only the local engine's own capture is the audio of this entry.
        if (settings.dictationAudioRetention === "never" || provider !== "localWhisper") return;
        return controller.quietly("save_dictation_audio", native.saveDictationAudio({ id: entry.id })).then((file) => {
          if (typeof file === "string" && file !== "")
            return ports.updateLibrary((current) => ({
              ...current,
              history: current.history.map((e) => (e.id === entry.id ? { ...e, audioFile: file } : e)),
            }));
        });
      })
      .catch((error: unknown) => ports.journal("save_dictation_audio", error));
  }

  controller.lastDeliveredText = text;
  controller.showTranscript(secret ? "" : text);
  void controller.quietly("hide_dictation_overlay", native.hideDictationOverlay());
  controller.setStatus("state.dictation.idle");

  let notice: string;
  const sent = outcome as DestinationOutcome | null;
  if (sent !== null) {
    notice = outcomeText(t, sent.message);
    if (sent.status !== "delivered") void controller.quietly("set_overlay_phase", native.setOverlayPhase({ phase: "failed", message: notice }));
  } else if (settings.saveToNotes && !secret) notice = t(scratchpadFull ? "dictation.toast.scratchpadFull" : "dictation.toast.savedToScratchpad");
  else notice = insertionMessage(result.insertion, t);
  if (destination === null && !settings.liveTranslation) {
    const wrong = detectWrongLanguage(final, locale);
    if (wrong) notice += ` ${t("dictation.wrongLanguage.warning", { detected: wrong.detected })}`;
  }
  controller.pendingDestination = null;
  controller.notice(notice);

  if (destination === null && !secret) void applyAutoTone(controller, entry, text, result.insertion.code, provider, style, mode?.customInstruction ?? null);
}

// The program's own name: a Linux target names its executable by path, which
// the metrics would drop as a whole.
export function executableName(executable: string | null | undefined): string | undefined {
  if (!executable) return undefined;
  return executable
    .split("/")
    .filter((part) => part !== "")
    .pop();
}

// The events of one delivered dictation; a destination's has no insertion.
function recordDeliveryMetrics(ports: ControllerPorts, figures: Omit<MetricFields, "outcome"> & { insertionCode: string | null }): void {
  const { insertionCode, ...finished } = figures;
  const record = ports.recordMetric;
  if (!record) return;
  if (insertionCode !== null) {
    const outcome = insertionOutcome(insertionCode);
    record("insertion", { outcome, applicationBundleIdentifier: finished.applicationBundleIdentifier });
    if (outcome === "pasted") record("permissionsGranted", { outcome: "accessibility" }, true);
    if (insertionCode === "insertionUnavailable" || insertionCode === "clipboardUnavailable") record("error", { outcome: "insertion" });
  }
  record("dictationFinished", finished);
}

// A spoken AI command, applied to the field's selection, else the text said
// before the trigger word, else the text around the cursor, else the newest
// dictation; with none of them it writes from the instruction alone. The
// answer is offered as a preview; nothing is typed into the field.
async function runVoiceCommand(controller: CompletingDictation, command: CommandInstruction, explicit: boolean): Promise<void> {
  const { ports } = controller;
  const { native, t } = ports;
  const library = ports.library();
  const settings = library.settings;
  const { instruction } = command;
  void controller.quietly("hide_dictation_overlay", native.hideDictationOverlay());
  controller.rollbackLive();
  const field = controller.fieldContext;
  const around = field && !field.isSecure && !controller.secureField() ? `${field.prefix}${field.suffix}`.trim() : "";
  const source = [field?.selection?.trim() ?? "", command.content, around, library.history[0]?.text.trim() ?? ""].find((candidate) => candidate !== "") ?? "";
  try {
    if (!ports.writing) throw { code: "cloud", messageCode: "error.account.signInRequired" };
    const block = developerContextAllowed(settings, explicit) ? await readDeveloperContextBlock(controller) : "";
    const answer = await ports.writing.polish({
      action: source !== "" ? "custom" : "generate",
      text: source !== "" ? source : instruction,
      style: settings.preferredStyle,
      instruction,
      writingSamples: withContextBlocks(polishWritingSamples(library.writingSamples), block !== "" ? [block] : null),
    });
    controller.offerCommandPreview({
      original: source !== "" ? source : instruction,
      transformed: answer,
      expiresAt: ports.epochNow() + settings.commandPreviewLifetimeMinutes * 60_000,
    });
    controller.showTranscript(answer);
    ports.recordMetric?.("commandPreview", { outcome: "ready" });
    controller.setStatus("state.dictation.idle");
    controller.notice(t("home.commandPreview.title"));
  } catch (error) {
    const text = ports.errorText(error);
    controller.setStatus("state.dictation.idle");
    controller.notice(text);
    controller.notify("dictationFailure", text);
  }
}

// The editor's context as one block, only while its snapshot is fresh; an
// unreadable snapshot sends the command without it.
async function readDeveloperContextBlock(controller: CompletingDictation): Promise<string> {
  const context = await controller.quietly("read_developer_context", controller.ports.native.readDeveloperContext());
  const record = (context ?? null) as DeveloperContext | null;
  return isDeveloperContextFresh(record, controller.ports.epochNow()) ? formatDeveloperContext(record) : "";
}

// A destination's message: its texts fill "{detail}" and the "%1$@"… marks.
function outcomeText(t: CompletingDictation["ports"]["t"], message: DestinationOutcome["message"]): string {
  const params = message.params ?? [];
  let text = params.length > 0 ? t(message.key, { detail: params.filter((p) => p !== "").join(" — ") }) : t(message.key);
  params.forEach((value, index) => {
    text = text.replace(`%${index + 1}$@`, () => value);
  });
  return text;
}

// Restyles the delivered text in the background; the field is not changed.
// A locally transcribed dictation never leaves the machine for it.
async function applyAutoTone(
  controller: CompletingDictation,
  entry: HistoryEntry,
  delivered: string,
  code: string,
  provider: "cloudStreaming" | "localWhisper",
  style: string,
  instruction: string | null,
): Promise<void> {
  const { ports } = controller;
  const settings = ports.library().settings;
  const writing = ports.writing;
  if (!writing || provider !== "cloudStreaming") return;
  if (!settings.autoToneEnabled || !settings.cloudTranscriptionConsent || settings.liveTranslation || !ports.signedIn()) return;
  if (code !== "inserted" && code !== "pasted" && code !== "clipboard") return;
  let timer: unknown = null;
  const timeout = new Promise<null>((resolve) => (timer = ports.timers.setTimeout(() => resolve(null), AUTO_TONE_TIMEOUT_MS)));
  const answer = await Promise.race([
    writing.polish({ action: instruction ? "custom" : "polish", text: delivered, style, instruction }).catch(() => null),
    timeout,
  ]);
  ports.timers.clearTimeout(timer);
  if (typeof answer !== "string") return;
  const toned = answer.trim();
  if (toned === "" || toned === delivered || controller.lastDeliveredText !== delivered) return;
  controller.lastDeliveredText = toned;
  controller.showTranscript(toned);
  void ports.updateLibrary((current) => retoneHistoryEntry(current, entry.id, toned, entry.rawText ?? delivered)).catch(() => undefined);
}
