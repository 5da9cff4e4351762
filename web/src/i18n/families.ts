// Values that reach the translation table by a computed key.

// Every code a native command can fail with ("error.native." + code).
export const NATIVE_ERROR_CODES = [
  "activationFailed", "appDataDirUnavailable", "applicationAlreadyRunning", "audioCaptureRequiresWindows",
  "audioCaptureUnavailable", "audioCodecUnsupported", "audioDecodeInterrupted", "audioFileUnreadable",
  "audioFormatUnsupported", "audioNoUsableSound", "audioReadInterrupted", "audioSampleRateMissing",
  "audioTrackMissing", "calendarDraftOpenFailed", "calendarDraftRejected", "calendarDraftRequiresWindows",
  "calendarDraftWriteFailed", "cloudAudioStreamStartFailed", "cloudDictationAlreadyRunning",
  "developerContextInvalid", "developerContextUnreadable", "dictationAlreadyRunning", "dictationEngineUnavailable",
  "dictationNotRunning", "downloadCacheUnavailable", "downloadDirUnavailable", "downloadFileNotWritable",
  "downloadInterrupted", "downloadPromoteFailed", "downloadResetFailed", "downloadResumeRejected",
  "downloadSeekFailed", "downloadSyncFailed", "downloadUnavailable", "embeddedPublicKeyInvalid",
  "fileDoesNotMatchManifest", "fileExceedsSignedSize", "fileNotFound", "fileNotUtf8", "fileReadFailed",
  "fileReplaceFailed", "fileTooLarge", "fileTranscriptionAlreadyRunning", "fileTranscriptionInProgress",
  "fileTranscriptionUnavailable", "focusLost", "httpClientUnavailable", "insecureServiceUrl",
  "insertionTargetUnavailable", "launchAtLoginFailed", "linkTitleClientUnavailable", "linkTitleInvalidUrl",
  "linkTitleMissing", "linkTitleNotHtml", "linkTitleUnreachable", "linkTitleUnsupportedScheme",
  "liveInsertionRequiresWindows", "liveInsertionUnavailable", "liveUnavailable", "localEngineStartFailed",
  "localInstallInvalid", "localTranscriptionRequiresWindows", "manifestArtifactInvalid", "manifestBodyUnreadable",
  "manifestInvalid", "manifestMalformed", "manifestNotPersisted", "manifestSignatureMalformed",
  "manifestSignatureMismatch", "manifestTooLarge", "manifestUnavailable", "manifestUrlInvalid",
  "manifestVariantOrLocaleMismatch", "meetingAudioDirectoryUnavailable", "meetingAudioNameRejected",
  "meetingAudioNotAFile", "meetingAudioOutsideDirectory", "meetingAudioRemoveFailed", "meetingAudioStoreFailed",
  "meetingCaptureAlreadyRunning", "meetingCaptureNotRunning", "meetingDiarizationFailed",
  "meetingDiarizationUnavailable", "meetingRecordingInProgress", "meetingSourceUnsupported",
  "microphoneCaptureFailed", "microphoneCaptureUnavailable", "microphoneConfigurationFailed",
  "microphoneFormatUnsupported", "microphoneListFailed", "microphoneOrderUnavailable", "microphoneRequiresWindows",
  "microphoneStartFailed", "microphoneStoppedWhileStarting", "microphoneTestAlreadyRunning",
  "microphoneTestUnavailable", "microphoneUnavailable", "modelCopyFailed", "modelNotYetPublished", "modelSyncFailed",
  "mouseTriggerRequiresWindows", "mouseTriggerStartFailed", "mouseTriggerUnavailable", "noAudioCaptured",
  "noSystemAudioCaptured", "notificationCategoryInvalid", "notificationDayRequired", "notificationUnavailable",
  "outputMuteFailed", "outputMuteRequiresDictation", "outputMuteRequiresWindows", "overlayCreateFailed",
  "overlayMonitorUnavailable", "overlayMoveFailed", "overlayPhaseInvalid", "overlayResizeFailed",
  "overlayStyleInvalid", "overlayUnavailable", "partialDownloadInvalid", "partialTranscriptionUnavailable",
  "pathNotAFile", "pressEnterFailed", "pressEnterRequiresWindows", "pressEnterTargetChanged",
  "previousInstallCleanupFailed", "receivedBytesOverflow", "runtimeCopyFailed", "runtimeSyncFailed", "secretInvalid",
  "secretKeyInvalid", "secretTooLarge", "secretVaultRequiresWindows", "secretVaultUnavailable", "secureField",
  "serviceUrlInvalid", "sessionInvalid", "sessionVaultRequiresWindows", "sessionVaultUnavailable",
  "shortcutCollision", "shortcutInvalid", "shortcutModeInvalid", "shortcutRegistrationFailed",
  "shortcutRequiresWindows", "shortcutStartFailed", "shortcutUnsupportedPlatform", "singleInstanceUnavailable",
  "stagedFilesDoNotMatchManifest", "stagingCleanupFailed", "stagingCreateFailed", "stopDictationBeforeInstall",
  "stopDictationBeforeRemove", "systemAudioCaptureFailed", "systemAudioFormatUnsupported",
  "systemAudioNoOutputDevice", "targetChanged", "temporaryFileCreateFailed", "temporaryFileSyncFailed",
  "temporaryFileWriteFailed", "textContentTooLarge", "trayMenuFailed", "variantUnknown", "whisperAudioSendFailed",
  "whisperAudioUnreadable", "whisperCaptureRequiresWindows", "whisperDirUnavailable", "whisperFileUnreadable",
  "whisperInputUnavailable", "whisperInstallInProgress", "whisperInstallTampered", "whisperInUseOnRemove",
  "whisperInUseOnReplace", "whisperModelMissing", "whisperModelUnavailable", "whisperModelUnreadable",
  "whisperNotInstalled", "whisperNotResponding", "whisperOutOfMemory", "whisperResponseInvalid",
  "whisperRuntimeUnavailable", "whisperStartFailed", "whisperTranscriptionFailed", "connectors.statusFailed",] as const;

// Insertion outcomes ("insertion.result." + code): the native results and the
// front end's own "clipboard" and "destination".
export const INSERTION_RESULT_CODES = [
  "inserted", "pasted", "pasteUnconfirmed", "noTarget", "targetChanged", "focusLost", "secureField",
  "clipboardNotPreserved", "clipboardUnavailable", "insertionUnavailable", "clipboard", "destination",
  "liveUnavailable", "unsupportedPlatform",
] as const;

// Tabs of the activity page ("nav.section." + id).
export const ACTIVITY_TABS = ["history", "insights"] as const;
