// The feature pages' own state, built over the providers: what the feature
// table hands each page.
import { useMemo, useRef } from "react";
import { writingService } from "../dictation/writing";
import { historyActions } from "../history/actions";
import { useMeetingUnderWay } from "../meetings/use-capture-activity";
import { cloudAllowed } from "../team/policy";
import type { Page } from "../ui/navigation";
import { errorText } from "../ui/error-text";
import { useUpdateFlow } from "../updates/use-update-flow";
import type { RootPorts } from "./ports";
import type { AccountScope } from "./providers/account";
import type { DictationScope } from "./providers/dictation";
import type { LibraryScope } from "./providers/library";
import { useAnnouncements } from "../announcements/use-announcements";
import { useAudioFiles } from "./use-audio-files";
import { useConnectors } from "../settings/use-connectors";
import { useMeetingSharing } from "../meetings/use-meeting-sharing";
import { useMeetings } from "../meetings/use-meetings";
import { useOnboarding } from "../onboarding/use-onboarding";
import type { Scratchpad } from "../scratchpad/use-scratchpad";
import { useRootTransforms } from "../transforms/use-transforms";

export function useFeatureServices({
  ports,
  lib,
  acct,
  dictation,
  scratchpad,
  page,
  navigateTo,
  openSettingsAt,
}: {
  ports: RootPorts;
  lib: LibraryScope;
  acct: AccountScope;
  dictation: DictationScope;
  scratchpad: Scratchpad;
  page: Page;
  navigateTo(page: Page): void;
  openSettingsAt(category?: string): void;
}) {
  const { library, libraryRef, loaded, commitLibrary, showToast, tRef } = lib;
  const { account, readers, workspace } = acct;
  const { native, journal } = ports;

  const { audioFiles, forgetAudio } = useAudioFiles({ library, libraryRef, loaded, native, journal, showToast, tRef });
  const accountClientRef = useRef(account.client);
  accountClientRef.current = account.client;
  const history = useMemo(
    () =>
      historyActions({
        commit: (change) => commitLibrary(change(libraryRef.current)),
        native,
        dialogs: ports.dialogs,
        // The same writing call as the dictation's, over the account's client.
        polish: (request) =>
          writingService({
            client: () => accountClientRef.current,
            signedIn: () => libraryRef.current.session !== null,
            allowsCloud: () => !readers.cloudBlocked(),
          }).polish({
            ...request,
            instruction: null,
          }),
        preferredStyle: () => libraryRef.current.settings.preferredStyle,
        notice: showToast,
        t: (key, params) => tRef.current(key, params),
        errorText: (error) => errorText(error, tRef.current),
        forgetAudio,
      }),
    [commitLibrary, native, ports.dialogs, showToast, forgetAudio, libraryRef, readers, tRef],
  );

  const onboarding = useOnboarding();
  const announcements = useAnnouncements(loaded ? library.settings.backendUrl : null, ports.account.fetch);
  const transforms = useRootTransforms({
    library,
    libraryRef,
    commitLibrary,
    page,
    scratchpad,
    transcript: dictation.view.transcript,
    controller: dictation.controller,
    account,
    native,
    showToast,
    openSettingsAt,
    navigateTo,
    tRef,
  });
  const meetings = useMeetings({ opener: ports.meetings, events: ports.events, tRef });
  const meetingActive = useMeetingUnderWay(ports.meetingCapture ?? meetings.controller);

  const noUpdater = useMemo(
    () => ({ check: async () => null, downloadAndInstall: async () => undefined, close: async () => null, restart: async () => undefined }),
    [],
  );
  const updates = useUpdateFlow({ updater: ports.updater ?? noUpdater, tRef, showToast, flushBeforeRestart: scratchpad.flush });
  const onCheckUpdate = ports.updater ? updates.run : undefined;

  const meetingSharing = useMeetingSharing({
    native,
    client: account.client,
    cloudConsent: library.settings.cloudTranscriptionConsent,
    cloudDisabledByOrganization: !cloudAllowed(workspace.view.effectivePolicy),
    workspaceId: readers.workspaceId,
  });
  const connectors = useConnectors(native, page === "settings");

  return { audioFiles, history, onboarding, announcements, transforms, meetings, meetingActive, updates, onCheckUpdate, meetingSharing, connectors };
}

export type FeatureServices = ReturnType<typeof useFeatureServices>;
