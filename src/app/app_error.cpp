/*
 * Builds AppError records from a code, a message and an optional detail, and renders one record as
 * plain text, as a debug form with quoted fields, or as a JSON object. The errors namespace
 * returns fixed code and message pairs that several modules share.
 */
#include "app/app_error.h"

namespace tovrelin {

namespace {

// A quoted text as a structured debug form writes it: escapes for quotes,
// backslashes and control characters, other characters as they are.
std::string debug_quoted(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u{";
                if (c >= 0x10)
                    out += hex[c >> 4];
                out += hex[c & 0xf];
                out += '}';
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

}

std::string AppError::text() const
{
    if (!detail)
        return message;
    return message + " : " + *detail;
}

std::string AppError::debug() const
{
    std::string out = "AppError { code: " + debug_quoted(code) + ", message: " + debug_quoted(message) + ", detail: ";
    // An absent detail prints None; a present one, even an empty one, prints Some("…").
    out += detail ? "Some(" + debug_quoted(*detail) + ")" : std::string("None");
    out += " }";
    return out;
}

Json AppError::to_json() const
{
    Json object = Json::object();
    object["code"] = code;
    object["message"] = message;
    if (detail)
        object["detail"] = *detail;
    return object;
}

std::string AppError::to_json_text() const
{
    // The replace handler turns invalid UTF-8 in any field into U+FFFD instead of throwing.
    return to_json().dump(-1, ' ', false, Json::error_handler_t::replace);
}

AppError app_error(std::string_view code, std::string_view message)
{
    return AppError { std::string(code), std::string(message), std::nullopt };
}

AppError app_error_with_detail(std::string_view code, std::string_view message, std::string_view detail)
{
    return AppError { std::string(code), std::string(message), std::string(detail) };
}

AppError unknown_error(std::string_view message)
{
    return app_error("unknown", message);
}

namespace errors {

AppError dictation_engine_unavailable()
{
    return app_error("dictationEngineUnavailable", "Le moteur de dictée est indisponible.");
}

AppError insertion_target_unavailable()
{
    return app_error("insertionTargetUnavailable", "La cible d’insertion est indisponible.");
}

AppError overlay_unavailable()
{
    return app_error("overlayUnavailable", "L’overlay de dictée est indisponible.");
}

AppError feature_not_available(std::string_view command)
{
    // The command name becomes the detail, so text() reads the French sentence followed by " : "
    // and the name.
    return app_error_with_detail("unknown", "Cette fonction n’est pas encore disponible dans Tovrelin pour Linux.", command);
}

}

}
