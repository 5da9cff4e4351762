// The transforms run from the transforms page, the scratchpad, the palette
// and custom-transform shortcuts: one AI call, one preview, one running mark.
import { type RefObject, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import { WRITING_STYLES, WRITING_STYLE_KEYS } from "../library/settings";
import { type DeveloperContext, developerContextAllowed, formatDeveloperContext, isDeveloperContextFresh } from "../dictation-context/developer";
import { polishWritingSamples, withContextBlocks } from "../dictation-context/polish";
import { rewriteNote, shownNote } from "../scratchpad/notes";
import {
  LOCAL_ACTIONS,
  type RunTransformCall,
  type TransformPreview,
  type TransformRequest,
  type TransformSource,
  previewExpired,
  runTransform,
  undoTransform,
} from "./transforms";
import { errorText } from "../ui/error-text";
import type { Page } from "../ui/navigation";

export interface AiClient {
  polish(request: { text: string; action?: string; style?: string; instruction?: string; writingSamples?: unknown }): Promise<string>;
  translate(text: string, language: string): Promise<string>;
}

export interface TransformWiring {
  libraryRef: RefObject<Library>;
  commitLibrary(next: Library): Promise<void>;
  page: () => Page;
  openNoteId: () => string | null;
  homeText: () => string;
  setHomeText(text: string): void;
  client: () => AiClient | null;
  copyText(text: string): Promise<unknown>;
  readDeveloperContext(): Promise<unknown>;
  showToast(text: string): void;
  openAccount(): void;
  tRef: RefObject<Translate>;
  now?: () => number;
}

// The editor's snapshot as the native side answers it, and the clock its
// freshness is judged by.
export interface DeveloperContextSource {
  read(): Promise<unknown>;
  now(): number;
}

// A transform is always an explicit AI command: the editor's context goes
// with it under the same consent and freshness rules as a spoken command; an
// unreadable snapshot sends the rewrite without it.
async function developerContextBlock(library: Library, source: DeveloperContextSource | undefined): Promise<string> {
  if (!source || !developerContextAllowed(library.settings, true)) return "";
  const snapshot = (await source.read().catch(() => null)) as DeveloperContext | null;
  return isDeveloperContextFresh(snapshot, source.now()) ? formatDeveloperContext(snapshot) : "";
}

// The AI call shared by every transform: polish in the preferred style with
// the user's writing samples and the editor's context, or a translation.
export function aiTransformCall(library: () => Library, client: () => AiClient | null, developerContext?: DeveloperContextSource): RunTransformCall {
  return async (text, action, instruction) => {
    const ai = client();
    if (!ai) throw { code: "cloud", messageCode: "error.account.signInRequired" };
    const current = library();
    if (action === "translate") return ai.translate(text, current.settings.translationLanguage);
    const block = await developerContextBlock(current, developerContext);
    return ai.polish({
      text,
      action,
      style: current.settings.preferredStyle,
      ...(instruction ? { instruction } : {}),
      writingSamples: withContextBlocks(polishWritingSamples(current.writingSamples), block !== "" ? [block] : null),
    });
  };
}

export function useTransforms(w: TransformWiring) {
  const wiring = useRef(w);
  wiring.current = w;
  const [running, setRunning] = useState<string | null>(null);
  const runningRef = useRef<string | null>(null);
  const [preview, setPreview] = useState<TransformPreview | null>(null);
  const [message, setMessage] = useState("");
  const [, setTick] = useState(0);

  // The result card hides itself once the preview expires.
  useEffect(() => {
    if (!preview) return;
    const left = Date.parse(preview.expiresAt) - Date.now();
    if (!Number.isFinite(left)) return;
    const timer = setTimeout(() => setTick((n) => n + 1), Math.max(0, left) + 50);
    return () => clearTimeout(timer);
  }, [preview]);

  const call = useMemo(
    () =>
      aiTransformCall(
        () => wiring.current.libraryRef.current,
        () => wiring.current.client(),
        {
          read: () => wiring.current.readDeveloperContext(),
          now: () => wiring.current.now?.() ?? Date.now(),
        },
      ),
    [],
  );

  const currentText = useCallback((p: Pick<TransformPreview, "destination" | "noteId">): string | null => {
    const { libraryRef, homeText } = wiring.current;
    if (p.destination === "home") return homeText();
    return libraryRef.current.notes.find((n) => n.id === p.noteId)?.content ?? null;
  }, []);

  const run = useCallback(
    async (request: TransformRequest): Promise<void> => {
      const { libraryRef, page, openNoteId, homeText, showToast, openAccount, tRef } = wiring.current;
      const t = (key: string, params?: Record<string, string>) => tRef.current(key, params);
      const note = page() === "scratchpad" ? shownNote(libraryRef.current, openNoteId()) : undefined;
      const source: TransformSource = note ? { destination: "scratchpad", text: note.content, noteId: note.id } : { destination: "home", text: homeText() };
      if (source.text.trim() === "") {
        showToast(t("transforms.toast.needText"));
        return;
      }
      if (!LOCAL_ACTIONS.includes(request.action) && libraryRef.current.session === null) {
        openAccount();
        showToast(t("transforms.toast.aiSignInRequired"));
        return;
      }
      if (runningRef.current !== null) return;
      runningRef.current = request.id;
      setRunning(request.id);
      setMessage("");
      const outcome = await runTransform({
        request,
        source,
        lifetimeMinutes: libraryRef.current.settings.commandPreviewLifetimeMinutes,
        run: call,
        now: wiring.current.now,
      });
      runningRef.current = null;
      setRunning(null);
      if ("failed" in outcome) {
        const text =
          outcome.reason === "emptySource"
            ? t("transforms.toast.needText")
            : outcome.reason === "emptyResult"
              ? t("transforms.error.emptyResult")
              : errorText(outcome.error, tRef.current);
        setMessage(text);
        showToast(text);
        return;
      }
      const { preview: made } = outcome;
      setPreview(made);
      // The source stayed editable while the call ran: a changed or deleted
      // destination is left alone and the result only offered for copying.
      let applied = false;
      if (made.destination === "home") {
        if (wiring.current.homeText() === made.original) {
          wiring.current.setHomeText(made.result);
          applied = true;
        }
      } else {
        const next = rewriteNote(
          wiring.current.libraryRef.current,
          made.noteId!,
          made.original,
          made.result,
          new Date(wiring.current.now?.() ?? Date.now()).toISOString(),
        );
        if (next) {
          applied = true;
          await wiring.current.commitLibrary(next).catch(() => undefined);
        }
      }
      const text = applied ? t("transforms.toast.done", { action: request.label }) : t("transforms.toast.undoEdited");
      setMessage(text);
      showToast(text);
    },
    [call],
  );

  const undo = useCallback(() => {
    const { showToast, tRef, libraryRef, commitLibrary, setHomeText } = wiring.current;
    if (!preview) return;
    const current = currentText(preview);
    const verdict = undoTransform(preview, current ?? "\u0000", wiring.current.now?.() ?? Date.now());
    setPreview(null);
    if (verdict === "expired") return showToast(tRef.current("transforms.toast.undoExpired"));
    if (verdict === "edited") return showToast(tRef.current("transforms.toast.undoEdited"));
    if (preview.destination === "home") setHomeText(verdict.restore);
    else {
      const library = libraryRef.current;
      void commitLibrary({ ...library, notes: library.notes.map((n) => (n.id === preview.noteId ? { ...n, content: verdict.restore } : n)) }).catch(
        () => undefined,
      );
    }
    showToast(tRef.current("transforms.toast.undone"));
  }, [preview, currentText]);

  const copyResult = useCallback(() => {
    const { copyText, showToast, tRef } = wiring.current;
    if (!preview) return;
    copyText(preview.result).then(
      () => showToast(tRef.current("transforms.toast.copied")),
      (error: unknown) => showToast(errorText(error, tRef.current)),
    );
  }, [preview]);

  const shownPreview = preview && !previewExpired(preview, Date.now()) ? preview : null;
  return { running, preview: shownPreview, message, run, undo, copyResult, call };
}

export type Transforms = ReturnType<typeof useTransforms>;

// What the root hands over: the transforms' state and the props of the page,
// the scratchpad's rewrites and the shortcut's call.
export function useRootTransforms({
  library,
  libraryRef,
  commitLibrary,
  page,
  scratchpad,
  transcript,
  controller,
  account,
  native,
  showToast,
  openSettingsAt,
  navigateTo,
  tRef,
}: {
  library: Library;
  libraryRef: RefObject<Library>;
  commitLibrary(next: Library): Promise<void>;
  page: Page;
  scratchpad: { openId: string | null; flush(): Promise<void> };
  transcript: string;
  controller: { showTranscript(text: string): void; toggleDictation(): void };
  account: { client: AiClient | null };
  native: { copyText(args: { text: string }): Promise<unknown>; readDeveloperContext(): Promise<unknown> };
  showToast(text: string): void;
  openSettingsAt(category?: string): void;
  navigateTo(page: Page): void;
  tRef: RefObject<Translate>;
}) {
  const pageRef = useRef(page);
  pageRef.current = page;
  const openRef = useRef(scratchpad.openId);
  openRef.current = scratchpad.openId;
  // The home text as last set, ahead of the next render.
  const homeRef = useRef(transcript);
  const lastTranscript = useRef(transcript);
  if (lastTranscript.current !== transcript) {
    lastTranscript.current = transcript;
    homeRef.current = transcript;
  }
  const clientRef = useRef(account.client);
  clientRef.current = account.client;
  const setHomeText = useCallback(
    (text: string) => {
      homeRef.current = text;
      controller.showTranscript(text);
    },
    [controller],
  );
  const transforms = useTransforms({
    libraryRef,
    commitLibrary,
    page: () => pageRef.current,
    openNoteId: () => openRef.current,
    homeText: () => homeRef.current,
    setHomeText,
    client: () => clientRef.current,
    copyText: (text) => native.copyText({ text }),
    readDeveloperContext: () => native.readDeveloperContext(),
    showToast,
    openAccount: () => openSettingsAt("account"),
    tRef,
  });
  const { run, call } = transforms;
  const flush = scratchpad.flush;
  const runCommand = useCallback(
    (action: TransformRequest["action"]) => {
      // A rewrite starts from what the note holds, typing included.
      void flush().then(() => run({ id: action, action, label: tRef.current(`transforms.command.${action}`) }));
    },
    [run, flush, tRef],
  );
  const shortcutCall = useCallback((request: { text: string; instruction: string }) => call(request.text, "custom", request.instruction), [call]);

  const styleIndex = WRITING_STYLES.indexOf(library.settings.preferredStyle as (typeof WRITING_STYLES)[number]);
  const pageProps = {
    text: transcript,
    onText: setHomeText,
    signedIn: library.session !== null,
    running: transforms.running,
    preview: transforms.preview,
    message: transforms.message,
    styleName: tRef.current(WRITING_STYLE_KEYS[styleIndex < 0 ? 1 : styleIndex]!),
    settings: library.settings as unknown as Readonly<Record<string, unknown>>,
    customTransforms: library.customTransforms,
    onRun: (request: TransformRequest) => void run(request),
    onUndo: transforms.undo,
    onCopy: transforms.copyResult,
    readClipboard: () => navigator.clipboard.readText(),
    onDictate: () => controller.toggleDictation(),
    onOpenStyles: () => navigateTo("tone"),
    notice: showToast,
    saveCustom: (customTransforms: Library["customTransforms"]) => commitLibrary({ ...libraryRef.current, customTransforms }),
    uuid: () => crypto.randomUUID(),
  };
  return { running: transforms.running, runCommand, run, shortcutCall, pageProps };
}
