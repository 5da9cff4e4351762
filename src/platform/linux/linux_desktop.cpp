#include "platform/linux/linux_desktop.h"

#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_typed_input.h"
#include "platform/linux/x11_window_system.h"

namespace tovrelin::platform::linux_desktop {

namespace {

// FIXME: stands in until the accessibility adapter is built.
class NoFieldAccess final : public FieldAccess {
public:
    std::optional<ElementDescription> focused_element(std::uint32_t) override { return std::nullopt; }
    std::optional<ElementDescription> describe(ElementId const&) override { return std::nullopt; }
    std::optional<FieldTextReading> read_text(ElementId const&) override { return std::nullopt; }
    Result<void> select_range(ElementId const&, std::size_t, std::size_t) override { return unknown_error("indisponible"); }
    Result<void> set_text(ElementId const&, std::string const&) override { return unknown_error("indisponible"); }
    std::vector<ElementDescription> ancestors(ElementId const&, std::size_t) override { return {}; }
    std::optional<std::string> document_address(ElementId const&) override { return std::nullopt; }
};

}

std::shared_ptr<Desktop> make_desktop()
{
    auto desktop = std::make_shared<Desktop>();
    desktop->windows = linux_x11::make_window_system();
    desktop->fields = std::make_unique<NoFieldAccess>();
    desktop->keyboard = linux_x11::make_typed_input();
    desktop->clipboard = linux_x11::make_clipboard();
    return desktop;
}

}
