#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrelin {

// A lock over its data that stays unusable once a holder failed: a guard whose
// scope is left by an exception marks it poisoned for the rest of the run, and
// every later lock() answers nothing (the mutex is released again at once).
template<typename T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr))
            , m_lock(std::move(other.m_lock))
            , m_exceptions_at_entry(other.m_exceptions_at_entry)
        {
        }
        Guard& operator=(Guard&&) = delete;
        Guard(Guard const&) = delete;

        ~Guard()
        {
            if (m_owner && std::uncaught_exceptions() > m_exceptions_at_entry)
                m_owner->m_poisoned.store(true);
        }

        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

        // Releases the lock before the end of the scope.
        void unlock()
        {
            if (m_owner && std::uncaught_exceptions() > m_exceptions_at_entry)
                m_owner->m_poisoned.store(true);
            m_owner = nullptr;
            m_lock.unlock();
        }

    private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex& owner, std::unique_lock<std::mutex> lock)
            : m_owner(&owner)
            , m_lock(std::move(lock))
            , m_exceptions_at_entry(std::uncaught_exceptions())
        {
        }

        PoisonableMutex* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_at_entry;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value)
        : m_value(std::move(value))
    {
    }

    // Blocks until the lock is free. Nothing when the lock is poisoned.
    std::optional<Guard> lock()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_poisoned.load())
            return std::nullopt;
        return Guard(*this, std::move(lock));
    }

    // Runs `f` on the data under the lock; nothing when poisoned.
    template<typename F>
    auto with_locked(F&& f) -> std::optional<decltype(f(std::declval<T&>()))>
    requires(!std::is_void_v<decltype(f(std::declval<T&>()))>)
    {
        auto guard = lock();
        if (!guard)
            return std::nullopt;
        return f(**guard);
    }

    bool is_poisoned() const { return m_poisoned.load(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned { false };
    T m_value {};
};

}
