/*
 * Builds the three error records of the system-audio capture, each with a fixed code and French
 * message. The detail comes from the caller, or for the format case it is composed from the tag
 * and the bit depth.
 */
#include "system_audio/system_audio_errors.h"

#include <string>

namespace tovrelin::system_audio::errors {

AppError capture_failed(std::string_view detail)
{
    return app_error_with_detail("systemAudioCaptureFailed", "La capture de l’audio système a échoué.", detail);
}

AppError no_output_device(std::string_view detail)
{
    return app_error_with_detail("systemAudioNoOutputDevice", "Aucune sortie audio n’est disponible.", detail);
}

AppError format_unsupported(std::uint16_t tag, std::uint16_t bits)
{
    return app_error_with_detail("systemAudioFormatUnsupported", "Le format audio de la sortie n’est pas pris en charge.",
        "étiquette " + std::to_string(tag) + ", " + std::to_string(bits) + " bits");
}

}
