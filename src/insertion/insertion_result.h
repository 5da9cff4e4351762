#pragma once

#include "app/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::insertion {

enum class InsertionCode : std::uint8_t {
    Inserted = 1,
    Pasted,
    PasteUnconfirmed,
    NoTarget,
    TargetChanged,
    FocusLost,
    SecureField,
    ClipboardNotPreserved,
    ClipboardUnavailable,
    InsertionUnavailable,
};

std::string_view insertion_code_name(InsertionCode code);

// What an insertion answers the front end. `target` and `process_id` are
// filled only for a changed target.
struct InsertionResult {
    InsertionCode code = InsertionCode::InsertionUnavailable;
    std::optional<std::string> target;
    std::optional<std::uint32_t> process_id;

    // {"code", "target", "processId"} in this order, absent values as null.
    Json to_json() const;

    bool operator==(InsertionResult const&) const = default;
};

}
