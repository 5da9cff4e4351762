#pragma once

#include "platform/field_access.h"
#include "platform/linux/atspi_bus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrelin::platform::linux_atspi {

// The queries of one FieldAccess against the applications on the
// accessibility bus, spoken directly in the bus's protocol. Elements are
// reached by their identity (bus name and object path) alone, so nothing is
// cached but the process of each bus name (fixed for the name's life).
// Accessibility thread only; each query spends at most its budget.
class Session {
public:
    explicit Session(AtspiBus& bus)
        : m_bus(bus)
    {
    }

    // A focus change an application reported (from the bus's focus watch).
    void focus_changed(std::string const& bus_name, std::string const& path, bool focused);

    FocusReading focused_element(CallBudget& budget, std::uint32_t process_id);
    std::optional<ElementDescription> describe(CallBudget& budget, ElementId const& id);
    std::optional<FieldTextReading> read_text(CallBudget& budget, ElementId const& id);
    Result<void> select_range(CallBudget& budget, ElementId const& id, std::size_t start, std::size_t end);
    Result<void> set_text(CallBudget& budget, ElementId const& id, std::string const& value);
    std::vector<ElementDescription> ancestors(CallBudget& budget, ElementId const& id, std::size_t limit);
    std::optional<std::string> document_address(CallBudget& budget, ElementId const& id);

private:
    std::optional<std::uint32_t> process_of(CallBudget& budget, std::string const& bus_name);
    // `with_text` tells whether the element found offers text.
    std::optional<ElementId> reported_focus(CallBudget& budget, std::uint32_t process_id, bool& with_text);
    // `accessible` is false when the process has no connection on the bus.
    std::optional<ElementId> searched_focus(CallBudget& budget, std::uint32_t process_id, bool& accessible);
    bool belongs_to(CallBudget& budget, std::string const& bus_name, std::uint32_t process_id, bool& helper);
    std::optional<ElementId> deepest_focused(CallBudget& budget, std::string const& bus_name);
    std::optional<ElementId> focused_by_collection(CallBudget& budget, ElementId const& window, bool& supported);
    std::optional<ElementId> focused_by_walk(CallBudget& budget, ElementId const& window);
    bool offers_text(CallBudget& budget, ElementId const& id);
    std::optional<ElementId> with_text_first(CallBudget& budget, std::vector<ElementId> const& deepest_first);

    AtspiBus& m_bus;
    std::unordered_map<std::string, std::uint32_t> m_processes;
    // The element each application last reported focused, with the order
    // of the reports.
    struct ReportedFocus {
        std::string path;
        std::uint64_t order = 0;
    };
    std::unordered_map<std::string, ReportedFocus> m_reported;
    std::uint64_t m_reports = 0;
};

}
