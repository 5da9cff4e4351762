// Builds the main window's dictation controller over the root's library and
// native side, and attaches it to the dictation events for the page's life.
import { useEffect, useMemo, useRef, useState } from "react";
import { type DictationController as Controller, DictationController } from "../dictation/controller";
import { cloudRoute } from "../dictation/cloud-route";
import type { CloudRequestInit } from "../dictation/cloud-speech-rules";
import { type DictationPolicy, type DictationView, type DestinationPort, OPEN_POLICY } from "../dictation/controller-ports";
import { type DestinationServices, RELEASE_WEBHOOK_ORIGIN, loadSlackWebhook, sendToDestination } from "../dictation/destinations";
import { type WritingClient, writingService } from "../dictation/writing";
import { app as shellApp, opener } from "../shell/plugins";
import { playDictationTone } from "../dictation/tones";
import { type Translate, resolveInterfaceLanguage, webviewLanguage } from "../i18n/translate";
import { type DictationReadiness, readinessMessageKey } from "../readiness/model";
import { errorText } from "../ui/error-text";
import { systemLanguageTags } from "../library/languages";
import { shortcutDisplayText } from "../shortcuts/vocabulary";
import type { Library } from "../library/library";
import type { SharedTextResources } from "../dictation-context/resources";
import type { RootPorts } from "./ports";
import type { RecordMetric } from "../metrics/use-metrics";

export interface DictationWiring {
  library: () => Library;
  updateLibrary(change: (library: Library) => Library): Promise<void>;
  readiness: () => DictationReadiness;
  engineReady: () => boolean;
  t: () => Translate;
  notice(text: string): void;
  // The web service's client of the signed-in account, or none.
  webService?: () => WebService | null;
  // The diagnostics' local dictation check.
  dictationCheck?(state: "ok" | "error", text: string): void;
  // The selected workspace's rules and id; without them the personal space.
  policy?: () => DictationPolicy;
  sharedResources?: () => SharedTextResources | null;
  workspaceId?: () => string | null;
  recordMetric?: RecordMetric;
}

export interface WebService extends WritingClient {
  request(path: string, init: CloudRequestInit): Promise<unknown>;
}

const IDLE_VIEW: DictationView = { recording: false, busy: false, status: "state.dictation.idle", transcript: "", elapsed: 0 };

export function useDictationController(ports: RootPorts, wiring: DictationWiring): { controller: Controller; view: DictationView } {
  const [view, setView] = useState<DictationView>(IDLE_VIEW);
  const wiringRef = useRef(wiring);
  wiringRef.current = wiring;
  const { native, events, journal } = ports;

  const controller = useMemo(() => {
    const w = () => wiringRef.current;
    const destinations = destinationPort({
      secrets: {
        read: (key) => native.readSecret({ key }),
        store: async (key, value) => void (await native.storeSecret({ key, value })),
      },
      webhookOrigin: RELEASE_WEBHOOK_ORIGIN,
      fetch: (url, init) => window.fetch(url, init),
      openUrl: (url) => opener.openUrl(url),
      openCalendarDraft: (draft) => native.openCalendarDraft(draft),
      now: () => Date.now(),
      uuid: () => crypto.randomUUID(),
    });
    return new DictationController({
      native,
      library: () => w().library(),
      updateLibrary: (change) => w().updateLibrary(change),
      readiness: () => {
        const readiness = w().readiness();
        return { canStart: readiness.canStart, reasonKey: readinessMessageKey(readiness) };
      },
      engineReady: () => w().engineReady(),
      policy: () => w().policy?.() ?? OPEN_POLICY,
      sharedResources: () => w().sharedResources?.() ?? null,
      cloud: cloudRoute({
        native,
        listen: (event, handler) => events.listen(event, handler),
        request: (path, init) => {
          const service = w().webService?.() ?? null;
          if (!service) return Promise.reject({ code: "cloud", messageCode: "account.error.cloudSignInRequired" });
          return service.request(path, init);
        },
        workspaceId: () => w().workspaceId?.() ?? null,
        uuid: () => crypto.randomUUID(),
      }),
      destinations,
      writing: writingService({
        client: () => w().webService?.() ?? null,
        signedIn: () => w().library().session !== null,
        allowsCloud: () => (w().policy?.() ?? OPEN_POLICY).allowsCloud,
      }),
      signedIn: () => w().library().session !== null,
      tone: playDictationTone,
      // The overlay names the shortcut in the interface's language.
      shortcutText: () => {
        const { shortcut, interfaceLanguage } = w().library().settings;
        return shortcutDisplayText(shortcut, resolveInterfaceLanguage(interfaceLanguage, webviewLanguage()));
      },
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
      lastDictationCheck: (state, text) => w().dictationCheck?.(state, text),
      recordMetric: (kind, fields, once) => w().recordMetric?.(kind, fields, once),
    });
  }, [native, events, journal]);

  useEffect(() => {
    let live = true;
    const stops: Array<() => void> = [];
    const attach = (name: string, registration: Promise<() => void>) =>
      void registration.then(
        (stop) => (live ? stops.push(stop) : stop()),
        (error: unknown) => journal.error(name, error),
      );
    attach(
      "transcription-partial",
      events.listen("transcription-partial", (p) => controller.handlePartial(p)),
    );
    attach(
      "transcription-final",
      events.listen("transcription-final", (p) => controller.handleFinal(p)),
    );
    attach(
      "dictation-state",
      events.listen("dictation-state", (p) => controller.handleState(p)),
    );
    attach(
      "microphone-capture-failed",
      events.listen("microphone-capture-failed", (p) => controller.handleCaptureFailed(p)),
    );
    return () => {
      live = false;
      for (const stop of stops.splice(0)) stop();
    };
  }, [events, controller, journal]);

  return { controller, view };
}

// The senders over the shell, with the webhooks' origin of this run asked of
// the native side once (a development run posts to the stand-in's sink).
function destinationPort(base: DestinationServices): DestinationPort {
  let origin: Promise<string> | null = null;
  const services = async (): Promise<DestinationServices> => {
    origin ??= shellApp.getWebhookOrigin().then(
      (value) => (typeof value === "string" && value !== "" ? value : RELEASE_WEBHOOK_ORIGIN),
      () => RELEASE_WEBHOOK_ORIGIN,
    );
    return { ...base, webhookOrigin: await origin };
  };
  return {
    send: async (destination, text) => sendToDestination(await services(), destination, text),
    webhookSaved: async () => {
      const s = await services();
      return (await loadSlackWebhook(s.secrets, s.webhookOrigin)) !== null;
    },
  };
}
