#pragma once

#include "field_fixture_client.h"

#include <optional>
#include <string>

namespace tovrelin::test {

// Drives the WebKitGTK page fixture and reads the page's own report of its
// fields, taken from the DOM, with caret and selection in UTF-16 units.
class WebPage : public FieldFixture {
public:
    // With a program name, a copy of the fixture under that name runs, so
    // that its process shows that executable.
    explicit WebPage(std::optional<std::string> const& program_name = std::nullopt);
    ~WebPage();
    WebPage(WebPage const&) = delete;
    WebPage& operator=(WebPage const&) = delete;

private:
    std::string m_copy_folder;
};

}
