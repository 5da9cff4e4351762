#pragma once

#include "app/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovrelin::test {

// Leaves the lock as a holder that failed would: poisoned for the rest of
// the run.
template<typename T>
void poison(PoisonableMutex<T>& lock)
{
    try {
        auto guard = lock.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    ASSERT_TRUE(lock.is_poisoned());
}

}
