/*
 * Starts the field application with a window title and counts it started once it prints ready.
 */
#include "field_app_client.h"

namespace tovrelin::test {

FieldApp::FieldApp(std::string const& title)
{
    m_child = std::make_unique<ChildProcess>(std::vector<std::string> { TOVRELIN_FIELD_APP, title });
    m_started = m_child->read_line() == "ready";
}

}
