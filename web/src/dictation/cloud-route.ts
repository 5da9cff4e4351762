// The dictation controller's cloud route over the cloud speech client: the
// native commands and events of the page's shell, the web service's client,
// and the local transcription of the kept audio when the setting allows it.
import type { NativeCommands, NativeEventName, NativeEventPayloads } from "../shell";
import { openCloudSpeechClient } from "./cloud-speech-client";
import type { CloudRequestInit } from "./cloud-speech-rules";
import type { CloudRoute } from "./controller-ports";

export interface CloudRouteServices {
  native: Pick<NativeCommands, "startCloudDictation" | "stopCloudDictation" | "transcribeDictationPcm">;
  listen<E extends NativeEventName>(event: E, handler: (payload: NativeEventPayloads[E]) => void): Promise<() => void>;
  request(path: string, init: CloudRequestInit): Promise<unknown>;
  workspaceId(): string | null;
  uuid(): string;
}

export function cloudRoute(services: CloudRouteServices): CloudRoute {
  return {
    async open(options) {
      const handle = await openCloudSpeechClient({
        request: (path, init) => services.request(path, init),
        native: services.native,
        listen: (event, handler) => services.listen(event, handler),
        language: options.language,
        vocabulary: options.vocabulary,
        starredVocabulary: options.starredWords,
        workspaceId: services.workspaceId(),
        onPartial: options.onPartial,
        onSessionLimit: options.onSessionLimit,
        onConnectionLost: options.onConnectionLost,
        onAudioDropped: options.onAudioDropped,
        ...(options.transcribeLocally
          ? { transcribeLocally: (chunks: string[]) => services.native.transcribeDictationPcm({ audio: chunks, jobId: services.uuid() }) }
          : {}),
        uuid: services.uuid,
      });
      return {
        context: handle.context,
        async stop() {
          const result = await handle.stop();
          return { text: result.text, local: result.usedLocalFallback, incomplete: result.incomplete };
        },
        cancel: () => handle.cancel(),
      };
    },
  };
}
