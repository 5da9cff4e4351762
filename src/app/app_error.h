#pragma once

#include "app/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin {

// The one failure record of every native operation. `code` is what callers
// match; `message` is the French sentence shown when the front end has no
// translation of the code.
struct AppError {
    std::string code;
    std::string message;
    std::optional<std::string> detail;

    // "message" alone, or "message : detail".
    std::string text() const;
    // AppError { code: "…", message: "…", detail: None | Some("…") }
    std::string debug() const;
    // {"code":…,"message":…[,"detail":…]}; no "detail" key when absent.
    Json to_json() const;
    // The same object as compact JSON with raw UTF-8.
    std::string to_json_text() const;

    bool operator==(AppError const&) const = default;
};

AppError app_error(std::string_view code, std::string_view message);
AppError app_error_with_detail(std::string_view code, std::string_view message, std::string_view detail);
AppError unknown_error(std::string_view message);

// Errors of the shell's own code that more than one module raises.
namespace errors {
AppError dictation_engine_unavailable();
AppError insertion_target_unavailable();
AppError overlay_unavailable();
// Answer of a command whose feature is not built in this program yet.
AppError feature_not_available(std::string_view command);
}

}
