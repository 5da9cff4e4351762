/*
 * Builds each meeting-capture error from a fixed code and a French message. The variants that take
 * a detail pass it alongside the message unchanged.
 */
#include "meeting_capture/meeting_errors.h"

#include <string>

namespace tovrelin::meeting_capture::errors {

AppError source_unsupported(std::string_view source)
{
    // The rejected source text becomes the detail, so the message itself never changes.
    return app_error_with_detail("meetingSourceUnsupported", "Cette source audio n’est pas prise en charge pour l’enregistrement.", source);
}

AppError installation_running()
{
    // Only a message is given here, with no meeting-specific code, unlike most records in this
    // file.
    return unknown_error("L’installation de Whisper est en cours. Attendez sa fin avant d’enregistrer une réunion.");
}

AppError finalizing_on_start()
{
    return app_error("meetingRecordingInProgress", "Une réunion est en cours de finalisation.");
}

// Uses the same code as the start's refusal, so anything matching on the code treats both alike.
AppError finalizing_on_cancel()
{
    return app_error("meetingRecordingInProgress", "La réunion est en cours de finalisation.");
}

AppError dictation_running()
{
    return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");
}

AppError cloud_dictation_running()
{
    return app_error("cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.");
}

AppError file_transcription_running()
{
    return unknown_error("Une transcription de fichier est en cours. Attendez sa fin avant d’enregistrer une réunion.");
}

AppError already_recording()
{
    return app_error("meetingCaptureAlreadyRunning", "Une réunion est déjà en cours d’enregistrement.");
}

AppError id_rejected()
{
    return app_error("meetingAudioNameRejected", "L’identifiant de réunion est invalide.");
}

AppError temp_create_failed(std::string_view detail)
{
    return app_error_with_detail("temporaryFileCreateFailed", "Impossible de créer le fichier temporaire.", detail);
}

AppError temp_write_failed(std::string_view detail)
{
    return app_error_with_detail("temporaryFileWriteFailed", "Écriture impossible.", detail);
}

AppError not_running()
{
    return app_error("meetingCaptureNotRunning", "Aucune réunion n’est en cours.");
}

AppError stop_failed(std::string_view failure)
{
    // The failure text, for example an exception's message, is appended after the colon.
    return unknown_error("L’arrêt de la réunion a échoué : " + std::string(failure));
}

AppError no_system_audio()
{
    return app_error("noSystemAudioCaptured", "Aucun son n’est sorti des haut-parleurs pendant la réunion.");
}

AppError no_audio()
{
    return app_error("noAudioCaptured", "Aucun son n’a été capturé. Vérifiez le microphone sélectionné dans Linux.");
}

// Shares its code with audio_store_failed; only the message and the detail tell the two apart.
AppError audio_exists()
{
    return app_error("meetingAudioStoreFailed", "Un enregistrement portant ce nom existe déjà.");
}

AppError audio_store_failed(std::string_view detail)
{
    return app_error_with_detail("meetingAudioStoreFailed", "Impossible de ranger cet enregistrement.", detail);
}

// The choice follows the track: system audio and microphone each get their own code, message and
// fixed detail.
AppError samples_lost(bool system_audio)
{
    if (system_audio)
        return app_error_with_detail("systemAudioCaptureFailed", "La capture de l’audio système a échoué.", "le tampon de l’audio système est inaccessible");
    return app_error_with_detail("microphoneCaptureFailed", "Capture du microphone impossible", "le tampon du microphone est inaccessible");
}

}
