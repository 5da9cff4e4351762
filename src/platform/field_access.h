#pragma once

#include "app/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrelin::platform {

// An accessible object by its identity on the accessibility bus.
struct ElementId {
    std::string bus_name;
    std::string object_path;

    bool operator==(ElementId const&) const = default;
};

// What kind of control an element is, in the terms the program decides by.
enum class ElementRole : std::uint8_t {
    Other = 1,
    // A one-line entry (also a password entry, a spin button's entry).
    Entry,
    // A text view or text area.
    TextView,
    // A document (a web page, a rich text document).
    Document,
    // A section of web content (a content-editable block, for one).
    Section,
};

struct ElementDescription {
    ElementId id;
    ElementRole role = ElementRole::Other;
    bool password = false;
    bool editable = false;
    bool multi_line = false;
    bool focused = false;
    // Whether the element offers text reading and editing.
    bool has_text = false;
    bool has_editable_text = false;
    // The object attributes, in the order the toolkit gave them.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::uint32_t process_id = 0;
};

// A field's text with its caret and selection as UTF-16 offsets.
struct FieldTextReading {
    std::string text;
    std::size_t caret = 0;
    // [start, end) of the first selection, when there is one.
    std::optional<std::pair<std::size_t, std::size_t>> selection;
};

// What a focus search found, telling an answer of "nothing" from silence.
enum class FocusAnswer : std::uint8_t {
    Found = 1,
    // The application answered: nothing of it has the focus.
    NoneFocused,
    // The application did not answer in time: an element may have the focus.
    NoAnswer,
    // The application is not on the accessibility layer at all (a terminal
    // built without it): it has elements nobody can read.
    NotAccessible,
};

struct FocusReading {
    FocusAnswer answer = FocusAnswer::NoAnswer;
    std::optional<ElementDescription> element;
};

// The focused field and its text through the desktop's accessibility layer.
// Every method may be called from any thread; each runs on the layer's one
// thread and blocks its caller at most for its time-out. Nothing is cached:
// each call sees the desktop of that moment. The connection is made by the
// first call.
class FieldAccess {
public:
    virtual ~FieldAccess() = default;

    // The deepest focused element of the application that owns the process
    // (or, for applications whose content lives in helper processes, of
    // those helpers); nothing when none is focused or the layer does not
    // answer.
    virtual std::optional<ElementDescription> focused_element(std::uint32_t process_id) = 0;

    // The same search, saying whether an empty result was an answer.
    virtual FocusReading read_focused_element(std::uint32_t process_id)
    {
        auto element = focused_element(process_id);
        FocusAnswer answer = element ? FocusAnswer::Found : FocusAnswer::NoneFocused;
        return { answer, std::move(element) };
    }

    virtual std::optional<ElementDescription> describe(ElementId const& element) = 0;

    // Nothing when the element offers no text or does not answer.
    virtual std::optional<FieldTextReading> read_text(ElementId const& element) = 0;

    // Selects [start, end) (UTF-16 offsets; equal ends place the caret).
    virtual Result<void> select_range(ElementId const& element, std::size_t start, std::size_t end) = 0;

    // Replaces the element's whole text.
    virtual Result<void> set_text(ElementId const& element, std::string const& text) = 0;

    // The element's ancestors, nearest first, at most `limit` of them; ends
    // early where a parent cannot be read.
    virtual std::vector<ElementDescription> ancestors(ElementId const& element, std::size_t limit) = 0;

    // The address of the document the element is, when it is one.
    virtual std::optional<std::string> document_address(ElementId const& element) = 0;
};

}
