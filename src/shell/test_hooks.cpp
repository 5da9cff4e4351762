#include "shell/test_hooks.h"

#include "shell/shell.h"

namespace tovrelin::shell {

namespace {

class TestPlugin final : public Plugin {
public:
    explicit TestPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "test"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command == "emit_from_worker") {
            std::string const event = call.text("event").value_or("");
            Json const payload = call.value("payload");
            m_shell.runtime().spawn_task([this, event, payload, call] {
                m_shell.emit(event, payload);
                call.resolve(nullptr);
            });
            return true;
        }
        if (call.command == "open_window") {
            WindowConfig window;
            window.label = call.text("label").value_or("overlay");
            window.url = call.text("url").value_or("overlay.html");
            window.title = "Tovrelin";
            window.width = 320;
            window.height = 120;
            window.decorations = false;
            window.focus = false;
            std::string error;
            m_shell.create_window(window, error) ? call.resolve(nullptr) : call.reject(error);
            return true;
        }
        return false;
    }

private:
    Shell& m_shell;
};

}

std::unique_ptr<Plugin> make_test_plugin(Shell& shell)
{
    return std::make_unique<TestPlugin>(shell);
}

}
