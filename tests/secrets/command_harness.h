#pragma once

#include "app/dispatcher.h"
#include "platform/credential_store.h"
#include "secrets/secrets_feature.h"
#include "support/recording_app.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tovrelin::testing {

// The secrets feature behind the real dispatcher, over a given store: calls
// go through argument decoding and the task placement of the command table.
class SecretsHarness {
public:
    explicit SecretsHarness(std::unique_ptr<platform::CredentialStore> store)
        : m_feature(m_registry, std::move(store))
    {
    }

    // Sends a call; its answer is collected by `wait`.
    void send(std::string name, Json payload, std::size_t slot)
    {
        auto responder = std::make_shared<Responder>([this, slot](Reply reply) {
            std::lock_guard lock(m_mutex);
            if (m_replies.size() <= slot)
                m_replies.resize(slot + 1);
            m_replies[slot] = std::move(reply);
            m_changed.notify_all();
        });
        m_dispatcher.dispatch(CommandCall { std::move(name), Payload(std::move(payload)), "main", responder });
    }

    std::optional<Reply> wait(std::size_t slot, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_replies.size() > slot && m_replies[slot].has_value(); });
        if (m_replies.size() > slot)
            return m_replies[slot];
        return std::nullopt;
    }

    // One call, answered: the JSON text of its result or rejection.
    Reply call(std::string name, Json payload = Json::object())
    {
        std::size_t const slot = reserve_slot();
        send(std::move(name), std::move(payload), slot);
        auto reply = wait(slot);
        if (!reply)
            return Reply { false, "\"no answer\"", std::nullopt };
        return *reply;
    }

    std::size_t reserve_slot()
    {
        std::lock_guard lock(m_mutex);
        return m_next_slot++;
    }

private:
    // The run time stops before the feature whose bodies its tasks run.
    HalvenorState m_state;
    test::RecordingApp m_app;
    CommandRegistry m_registry;
    secrets::SecretsFeature m_feature;
    Runtime m_runtime;
    CommandDispatcher m_dispatcher { m_registry, m_state, m_app, m_runtime };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Reply>> m_replies;
    std::size_t m_next_slot = 0;
};

}
