/*
 * Defines a parameterised contract suite that any credential store factory can be instantiated
 * with. SetUp builds a fresh store for each test, and targets carry the process id. read_text
 * turns the three read outcomes into one comparable string, so a found secret, a missing one and a
 * failure each print differently.
 */
#pragma once

#include "platform/credential_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace tovrelin::testing {

// What every credential store must do, run against each implementation.
using StoreFactory = std::function<std::unique_ptr<platform::CredentialStore>()>;

class CredentialStoreContract : public ::testing::TestWithParam<StoreFactory> {
protected:
    void SetUp() override { store = GetParam()(); }

    // Unique per process, so runs sharing a keyring never meet.
    static std::string target(std::string_view name)
    {
        return "ai.tovrelin.desktop/contract-" + std::to_string(getpid()) + "-" + std::string(name);
    }

    static std::span<std::uint8_t const> bytes_of(std::string_view text)
    {
        // Views the text's bytes without copying; each call here passes text that outlives the
        // store call.
        return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
    }

    // The stored text, "<not found>" or "<failed: …>".
    std::string read_text(std::string const& name)
    {
        auto read = store->read(name);
        // A found secret is prefixed with "=", so an empty secret reads "=" and can never match
        // either marker.
        if (auto* secret = std::get_if<platform::SecretBytes>(&read))
            return "=" + std::string(secret->text());
        if (std::holds_alternative<platform::CredentialNotFound>(read))
            return "<not found>";
        return "<failed: " + std::get<platform::CredentialFailure>(read).text + ">";
    }

    std::unique_ptr<platform::CredentialStore> store;
};

TEST_P(CredentialStoreContract, NothingStoredReadsAsNotFoundAndRemovesWithoutError)
{
    auto const name = target("never-stored");
    EXPECT_EQ(read_text(name), "<not found>");
    EXPECT_EQ(store->remove(name), std::nullopt);
    // Removing twice checks that removing a target that is already gone is still not an error.
    EXPECT_EQ(store->remove(name), std::nullopt);
}

TEST_P(CredentialStoreContract, WritesReplaceAndRemoveExactBytesPerTarget)
{
    auto const a = target("a");
    // A target named as an extension of another checks that removing a leaves a/b in place.
    auto const nested = target("a/b");
    // Seven bytes, including an embedded NUL and multi-byte UTF-8, built with an explicit length
    // so the NUL is kept.
    std::string const with_nul("x\0y\xc3\xa9\xe2\x82\xac", 7);
    ASSERT_EQ(store->write(a, bytes_of("first")), std::nullopt);
    // The second write replaces the first, so only with_nul may read back.
    ASSERT_EQ(store->write(a, bytes_of(with_nul)), std::nullopt);
    ASSERT_EQ(store->write(nested, bytes_of("")), std::nullopt);
    EXPECT_EQ(read_text(a), "=" + with_nul);
    EXPECT_EQ(read_text(nested), "=");

    EXPECT_EQ(store->remove(a), std::nullopt);
    EXPECT_EQ(read_text(a), "<not found>");
    EXPECT_EQ(read_text(nested), "=");
    EXPECT_EQ(store->remove(nested), std::nullopt);
    EXPECT_EQ(read_text(nested), "<not found>");
}

}
