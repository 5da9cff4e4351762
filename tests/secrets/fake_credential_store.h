/*
 * Keeps secrets in a map from target to blob, all behind one mutex, so tests and the code under
 * test can call it from different threads. Each store operation first logs "operation target" and
 * may throw. It then returns the configured failure if one is set, and only after that touches the
 * map. put and item skip both steps, so tests can plant or inspect blobs directly.
 */
#pragma once

#include "platform/credential_store.h"

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrelin::testing {

// A credential store in memory, for the failures the real keyring cannot be
// made to produce here: a refusal, a store that never answers, a stored blob
// written by someone else, a call that throws.
class FakeCredentialStore final : public platform::CredentialStore {
public:
    platform::CredentialOutcome write(std::string_view target, std::span<std::uint8_t const> secret) override
    {
        std::lock_guard lock(m_mutex);
        // Logged before the failure check, so refused and throwing calls still appear in calls().
        count("write", target);
        if (m_fail)
            return *m_fail;
        // Stores its own copy of the bytes, so the caller's span may go away afterwards.
        m_items[std::string(target)] = std::string(reinterpret_cast<char const*>(secret.data()), secret.size());
        return std::nullopt;
    }

    platform::CredentialRead read(std::string_view target) override
    {
        std::lock_guard lock(m_mutex);
        count("read", target);
        if (m_fail)
            return *m_fail;
        auto found = m_items.find(std::string(target));
        if (found == m_items.end())
            return platform::CredentialNotFound {};
        // A later write to the same target does not change the secret already returned.
        return platform::SecretBytes::copy_of(found->second);
    }

    platform::CredentialOutcome remove(std::string_view target) override
    {
        std::lock_guard lock(m_mutex);
        count("remove", target);
        if (m_fail)
            return *m_fail;
        // Erasing a missing target returns no error, as the contract expects.
        m_items.erase(std::string(target));
        return std::nullopt;
    }

    void fail_with(platform::CredentialFailure failure)
    {
        std::lock_guard lock(m_mutex);
        // Once set, the failure applies to every later store call; nothing here clears it.
        m_fail = std::move(failure);
    }
    void throw_on_call(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_throw = on;
    }
    void put(std::string target, std::string blob)
    {
        std::lock_guard lock(m_mutex);
        m_items[std::move(target)] = std::move(blob);
    }
    std::optional<std::string> item(std::string const& target) const
    {
        std::lock_guard lock(m_mutex);
        auto found = m_items.find(target);
        // Returns the raw blob even when a failure is configured, since it skips the failure
        // check.
        return found == m_items.end() ? std::nullopt : std::optional(found->second);
    }
    // "write ai.tovrelin.desktop/x", in call order.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void count(char const* operation, std::string_view target)
    {
        m_calls.push_back(std::string(operation) + " " + std::string(target));
        // Throws after logging while the caller holds the lock; the lock_guard releases it during
        // unwinding.
        if (m_throw)
            throw std::runtime_error("the store broke");
    }

    // Mutable so the const item and calls can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_items;
    std::vector<std::string> m_calls;
    std::optional<platform::CredentialFailure> m_fail;
    bool m_throw = false;
};

}
