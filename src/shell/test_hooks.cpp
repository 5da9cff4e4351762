/*
 * A test-only plug-in named "test" answers four commands and returns false for any other.
 * emit_from_worker re-emits an event from a runtime task. touch and touches share one atomic
 * counter. open_window builds a small, undecorated, unfocused window config from the given label
 * and url. http_get runs a blocking task that builds a client with the trust given at
 * construction, reads the body through TextReader and resolves with the status and body. Each call
 * is answered inside its spawned task, so every lambda captures the call by value.
 */
#include "shell/test_hooks.h"

#include "shell/shell.h"

#include <algorithm>
#include <atomic>

namespace tovrelin::shell {

namespace {

// Keeps the first MiB of an answer.
class TextReader final : public platform::HttpBodyReader {
public:
    bool on_head(platform::HttpResponseHead const& head) override
    {
        status = head.status;
        return true;
    }
    bool on_chunk(std::span<std::byte const> bytes) override
    {
        // The length is capped at 1 MiB minus what is already held, and once the body is full min
        // gives 0. Further chunks then append nothing but still return true, so the transfer runs
        // to its end and later bytes are dropped. Example: with 1048000 bytes held, a 1000-byte
        // chunk appends only 576.
        body.append(reinterpret_cast<char const*>(bytes.data()), std::min<std::size_t>(bytes.size(), (1 << 20) - body.size()));
        return true;
    }
    long status = 0;
    std::string body;
};

class TestPlugin final : public Plugin {
public:
    TestPlugin(Shell& shell, platform::HttpTrust trust)
        : m_shell(shell)
        , m_trust(std::move(trust))
    {
    }
    std::string_view name() const override { return "test"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command == "emit_from_worker") {
            std::string const event = call.text("event").value_or("");
            Json const& payload = call.value("payload");
            // event, payload and call are copied into the task because it runs after handle
            // returns; `this` is captured too, so the plug-in must outlive the task.
            m_shell.runtime().spawn_task([this, event, payload, call] {
                m_shell.emit(event, payload);
                call.resolve(nullptr);
            });
            return true;
        }
        // Counts the calls that got through, so that a test can show that a
        // frame's calls never did.
        if (call.command == "touch") {
            // Pre-increment returns the new count, so the first touch resolves with 1.
            call.resolve(++m_touches);
            return true;
        }
        if (call.command == "touches") {
            call.resolve(m_touches.load());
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
            // create_window fills error when it fails, and that text becomes the rejection.
            m_shell.create_window(window, error) ? call.resolve(nullptr) : call.reject(error);
            return true;
        }
        if (call.command == "http_get") {
            std::string const url = call.text("url").value_or("");
            m_shell.runtime().spawn_blocking([this, url, call] {
                platform::HttpClientSettings settings;
                settings.user_agent = "Tovrelin/" + m_shell.context().package.version;
                settings.trust = m_trust;
                auto client = platform::make_http_client(settings);
                if (!client)
                    return call.reject("no HTTP client");
                TextReader reader;
                platform::HttpResult const result = client->send({ "GET", url, { { "Accept", "application/json" } }, {} }, reader);
                // Only a transfer that does not complete is rejected; any HTTP status, including
                // an error status, resolves with the status and the capped body.
                if (result.outcome != platform::HttpOutcome::Complete)
                    return call.reject(result.error);
                call.resolve(Json { { "status", reader.status }, { "body", reader.body } });
            });
            return true;
        }
        return false;
    }

private:
    Shell& m_shell;
    platform::HttpTrust m_trust;
    // The one counter shared by touch and touches.
    std::atomic<int> m_touches { 0 };
};

}

std::unique_ptr<Plugin> make_test_plugin(Shell& shell, platform::HttpTrust trust)
{
    return std::make_unique<TestPlugin>(shell, std::move(trust));
}

}
