/*
 * Builds each microphone AppError from a fixed code and a French message for the user. Functions
 * that take a string add it as the error's detail. Callers and the interface match on the codes;
 * the user reads the messages.
 */
#include "microphone/microphone_errors.h"

namespace tovrelin::microphone_errors {

AppError unavailable()
{
    // Returned when neither an ordered device nor the default input device is found, including
    // when the sound server cannot be reached.
    return app_error("microphoneUnavailable", "Aucun microphone Linux n’est disponible. Vérifiez Paramètres → Son → Entrée, puis que le serveur de son (PulseAudio ou PipeWire) voit votre microphone.");
}

AppError configuration_failed(std::string_view detail)
{
    return app_error_with_detail("microphoneConfigurationFailed", "Configuration du microphone impossible", detail);
}

AppError format_unsupported(std::string_view format_name)
{
    return app_error_with_detail("microphoneFormatUnsupported", "Format microphone non pris en charge", format_name);
}

AppError capture_failed(std::string_view detail)
{
    return app_error_with_detail("microphoneCaptureFailed", "Capture du microphone impossible", detail);
}

AppError start_failed(std::string_view detail)
{
    return app_error_with_detail("microphoneStartFailed", "Démarrage du microphone impossible", detail);
}

AppError capture_unavailable(std::string_view detail)
{
    return app_error_with_detail("microphoneCaptureUnavailable", "Capture du microphone indisponible", detail);
}

AppError stopped_while_starting()
{
    return app_error("microphoneStoppedWhileStarting", "La capture du microphone s’est arrêtée pendant son démarrage.");
}

AppError capture_interrupted(std::string_view detail)
{
    // Built by report_failure on the capture thread, with either the stream's error text or the
    // stall message as detail.
    return app_error_with_detail("microphoneCaptureInterrupted", "La capture du microphone s’est interrompue.", detail);
}

AppError list_failed(std::string_view detail)
{
    return app_error_with_detail("microphoneListFailed", "Impossible d’énumérer les microphones Linux.", detail);
}

AppError order_unavailable()
{
    // Returned when the lock on the order cannot be taken.
    return app_error("microphoneOrderUnavailable", "L’ordre des microphones est indisponible.");
}

AppError test_unavailable()
{
    return app_error("microphoneTestUnavailable", "Le test du microphone est indisponible.");
}

AppError test_already_running()
{
    return app_error("microphoneTestAlreadyRunning", "Le test du microphone est déjà en cours.");
}

}
