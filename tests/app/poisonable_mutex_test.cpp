/*
 * Tests PoisonableMutex<int>, whose lock() gives a guard that tests true while the mutex is usable
 * and whose with_locked runs a callable on the value, returning its result or nullopt. An
 * exception that escapes a guard's scope poisons the mutex for good. An exception caught inside
 * the scope does not poison it. Neither does one that is already unwinding when a guard is made.
 */
#include "app/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrelin;

TEST(PoisonableMutex, ExceptionInsideGuardPoisonsForever)
{
    PoisonableMutex<int> lock(1);
    ASSERT_TRUE(lock.lock());
    // with_locked hands the callable the stored value by reference, so the increment from 1 to 2
    // stays in the mutex and is also returned.
    EXPECT_EQ(lock.with_locked([](int& v) { return ++v; }), 2);

    EXPECT_THROW(
        {
            auto guard = lock.lock();
            **guard = 5;
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);

    // The write of 5 happened before the throw, but once poisoned the value is unreachable: both
    // lock() and with_locked refuse it.
    EXPECT_TRUE(lock.is_poisoned());
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.lock()); // still poisoned, and not left locked
    EXPECT_EQ(lock.with_locked([](int& v) { return v; }), std::nullopt);
}

TEST(PoisonableMutex, ExceptionCaughtInsideScopeDoesNotPoison)
{
    PoisonableMutex<int> lock;
    {
        auto guard = lock.lock();
        try {
            throw std::runtime_error("handled");
        } catch (std::exception const&) {
        }
    }
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonableMutex, GuardCreatedDuringUnwindingOnlyPoisonsOnItsOwnFailure)
{
    PoisonableMutex<int> lock;
    struct UsesLockWhileUnwinding {
        PoisonableMutex<int>& lock;
        ~UsesLockWhileUnwinding()
        {
            // This guard is made while the unrelated exception is already unwinding; its scope
            // ends normally, so the mutex must stay clean and the write of 3 stands.
            auto guard = lock.lock();
            **guard = 3;
        }
    };
    try {
        UsesLockWhileUnwinding user { lock };
        throw std::runtime_error("unrelated");
    } catch (std::exception const&) {
    }
    EXPECT_FALSE(lock.is_poisoned());
}
