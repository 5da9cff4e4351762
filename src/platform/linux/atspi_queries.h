#pragma once

#include "platform/field_access.h"
#include "platform/linux/gobject_ptr.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrelin::platform::linux_atspi {

class AtspiUse;

using Accessible = linux_glib::GObjectPtr<AtspiAccessible>;

// The queries of one FieldAccess against the desktop's accessible tree,
// with the elements it found kept to reach them again by their identity.
// Accessibility thread only, each call inside an AtspiUse.
class Session {
public:
    explicit Session(AtspiUse&);

    bool ready() const { return static_cast<bool>(m_desktop); }

    std::optional<ElementDescription> focused_element(std::uint32_t process_id);
    std::optional<ElementDescription> describe(ElementId const& id);
    std::optional<FieldTextReading> read_text(ElementId const& id);
    Result<void> select_range(ElementId const& id, std::size_t start, std::size_t end);
    Result<void> set_text(ElementId const& id, std::string const& value);
    std::vector<ElementDescription> ancestors(ElementId const& id, std::size_t limit);
    std::optional<std::string> document_address(ElementId const& id);

private:
    std::vector<Accessible> applications();
    static bool offers_text(AtspiAccessible* accessible);
    std::optional<Accessible> deepest_focused(Accessible const& application);
    ElementDescription describe_accessible(Accessible const& accessible);
    void remember(Accessible const& accessible);
    std::optional<Accessible> known(ElementId const& id);

    Accessible m_desktop;
    std::deque<std::pair<ElementId, Accessible>> m_known;
};

}
