/*
 * Builds the fixed AppError values that decoding returns. Each pairs a stable code with a French
 * message. The system's or the library's text is attached as detail when one is given.
 */
#include "audio_decode/decode_errors.h"

namespace tovrelin::audio_decode::decode_errors {

namespace {

// An absent detail gives a plain app_error, not one carrying an empty detail.
AppError with_optional_detail(std::string_view code, std::string_view message, std::optional<std::string_view> detail)
{
    return detail ? app_error_with_detail(code, message, *detail) : app_error(code, message);
}

}

AppError file_unreadable(std::string_view detail)
{
    return app_error_with_detail("audioFileUnreadable", "Fichier illisible", detail);
}

// Video containers get the longer list of accepted formats, which adds MOV and AVI to the audio
// list.
AppError format_unsupported(MediaKind kind, std::optional<std::string_view> detail)
{
    std::string_view message = kind == MediaKind::VideoContainer
        ? "Format non pris en charge. Utilisez un MP3, M4A, AAC, WAV, FLAC, OGG, MP4, MOV ou AVI lisible."
        : "Format non pris en charge. Utilisez un MP3, M4A, AAC, WAV, FLAC, OGG ou MP4.";
    return with_optional_detail("audioFormatUnsupported", message, detail);
}

AppError track_missing()
{
    return app_error("audioTrackMissing", "Ce fichier ne contient aucune piste audio.");
}

AppError sample_rate_missing()
{
    return app_error("audioSampleRateMissing", "La piste audio ne déclare aucune fréquence.");
}

AppError codec_unsupported(std::optional<std::string_view> detail)
{
    return with_optional_detail("audioCodecUnsupported", "Ce codec audio n'est pas pris en charge.", detail);
}

AppError read_interrupted(std::optional<std::string_view> detail)
{
    return with_optional_detail("audioReadInterrupted", "Lecture interrompue", detail);
}

AppError decode_interrupted(std::string_view detail)
{
    return app_error_with_detail("audioDecodeInterrupted", "Décodage interrompu", detail);
}

AppError no_usable_sound()
{
    return app_error("audioNoUsableSound", "Ce fichier ne contient aucun son exploitable.");
}

// Uses the generic "unknown" code. Only the message text tells this case apart from other unknown
// errors.
AppError cancelled()
{
    return app_error("unknown", "transcription-annulee");
}

}
