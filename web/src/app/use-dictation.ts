// Builds the main window's dictation controller over the root's library and
// native side, and attaches it to the dictation events for the page's life.
import { useEffect, useMemo, useRef, useState } from "react";
import { type DictationController as Controller, DictationController } from "../dictation/controller";
import { type DictationView, OPEN_POLICY } from "../dictation/controller-ports";
import { playDictationTone } from "../dictation/tones";
import type { Translate } from "../i18n/translate";
import { type DictationReadiness, readinessMessageKey } from "../readiness/model";
import { errorText } from "../settings/error-text";
import { systemLanguageTags } from "../settings/languages";
import { shortcutDisplayText } from "../shortcuts/vocabulary";
import type { Library } from "./library";
import type { RootPorts } from "./ports";

export interface DictationWiring {
  library: () => Library;
  updateLibrary(change: (library: Library) => Library): Promise<void>;
  readiness: () => DictationReadiness;
  engineReady: () => boolean;
  t: () => Translate;
  notice(text: string): void;
}

const IDLE_VIEW: DictationView = { recording: false, busy: false, status: "state.dictation.idle", transcript: "", elapsed: 0 };

export function useDictationController(ports: RootPorts, wiring: DictationWiring): { controller: Controller; view: DictationView } {
  const [view, setView] = useState<DictationView>(IDLE_VIEW);
  const wiringRef = useRef(wiring);
  wiringRef.current = wiring;
  const { native, events, journal } = ports;

  const controller = useMemo(() => {
    const w = () => wiringRef.current;
    return new DictationController({
      native,
      library: () => w().library(),
      updateLibrary: (change) => w().updateLibrary(change),
      readiness: () => {
        const readiness = w().readiness();
        return { canStart: readiness.canStart, reasonKey: readinessMessageKey(readiness) };
      },
      engineReady: () => w().engineReady(),
      // Team workspaces are not built: the personal space allows everything.
      policy: () => OPEN_POLICY,
      // The cloud speech client and the web service's writing operations are not built yet.
      cloud: null,
      writing: null,
      signedIn: () => w().library().session !== null,
      tone: playDictationTone,
      shortcutText: () => shortcutDisplayText(w().library().settings.shortcut),
      systemLanguages: systemLanguageTags,
      now: () => performance.now(),
      epochNow: () => Date.now(),
      uuid: () => crypto.randomUUID(),
      timers: {
        setInterval: (callback, ms) => window.setInterval(callback, ms),
        clearInterval: (id) => window.clearInterval(id as number),
        setTimeout: (callback, ms) => window.setTimeout(callback, ms),
        clearTimeout: (id) => window.clearTimeout(id as number),
      },
      t: (key, params) => w().t()(key, params),
      notice: (text) => {
        if (text !== "") w().notice(text);
      },
      view: setView,
      journal: (context, failure) => journal.error(context, failure),
      errorText: (error) => errorText(error, w().t()),
      lastDictationCheck: () => undefined,
    });
  }, [native, journal]);

  useEffect(() => {
    let live = true;
    const stops: Array<() => void> = [];
    const attach = (name: string, registration: Promise<() => void>) =>
      registration.then(
        (stop) => (live ? stops.push(stop) : stop()),
        (error: unknown) => journal.error(name, error),
      );
    attach("transcription-partial", events.listen("transcription-partial", (p) => controller.handlePartial(p)));
    attach("transcription-final", events.listen("transcription-final", (p) => controller.handleFinal(p)));
    attach("dictation-state", events.listen("dictation-state", (p) => controller.handleState(p)));
    attach("microphone-capture-failed", events.listen("microphone-capture-failed", (p) => controller.handleCaptureFailed(p)));
    return () => {
      live = false;
      for (const stop of stops.splice(0)) stop();
    };
  }, [events, controller, journal]);

  return { controller, view };
}
