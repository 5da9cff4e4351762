#pragma once

#include "app/json.h"
#include "field_context/field_snapshot.h"
#include "platform/desktop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::field_context {

// Characters (code points) kept of each text of the context.
constexpr std::size_t context_text_limit = 512;
// The focused element and at most 63 of its ancestors.
constexpr std::size_t host_walk_limit = 64;

enum class FieldKind : std::uint8_t {
    Search = 1,
    Secure,
    TextArea,
    TextField,
    Unknown,
};

std::string_view field_kind_name(FieldKind kind);

struct FieldContext {
    std::string prefix;
    std::string suffix;
    bool is_secure = false;
    std::optional<std::string> selection;
    FieldKind kind = FieldKind::Unknown;
    std::optional<std::string> url_host;

    Json to_json() const;
};

// The kind of a non-password field from its role, states and attributes and
// whether its text holds a line break.
FieldKind field_kind_of(platform::ElementDescription const& element, bool line_break);

// Whether an executable name is one of the browsers whose page address is read.
bool is_browser_executable(std::string_view executable);

// The host of an absolute http or https address, lower case, without
// trailing dots; nothing for any other address.
std::optional<std::string> url_host_of_address(std::string_view address);

// The address of the outermost document (among the element and its first 63
// ancestors) that has one.
std::optional<std::string> page_address(platform::FieldAccess& fields, platform::ElementDescription const& focused);

// The context of the focused field of the window in front; nothing when no
// focused element can be read.
std::optional<FieldContext> capture_field_context(platform::Desktop& desktop);

// The context of a snapshot, with the page address when the window belongs to
// a browser (pure apart from the address lookup it is given).
FieldContext field_context_of_snapshot(FocusedFieldSnapshot const& snapshot, std::optional<std::string> const& address);

}
