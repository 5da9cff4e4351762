#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tovrelin::whisper {

// An unbounded channel of empty messages from one sender to one receiver.
// Releasing the sender closes it.
class StopChannel {
public:
    class Sender;
    class Receiver;
    static std::pair<Sender, Receiver> make();

    enum class Wait {
        TimedOut = 1,
        Stopped, // a message arrived, or the channel closed
    };

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t messages = 0;
        bool closed = false;
    };

public:
    class Sender {
    public:
        Sender() = default;
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept
        {
            release();
            m_shared = std::move(other.m_shared);
            return *this;
        }
        ~Sender() { release(); }

        void send();
        // Closes the channel; the receiver sees it at its next wait.
        void release();

    private:
        friend class StopChannel;
        explicit Sender(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }
        std::shared_ptr<Shared> m_shared;
    };

    class Receiver {
    public:
        // Any thread. Waits at most `timeout` for a message or the closing.
        Wait wait_for(std::chrono::milliseconds timeout);
        // Takes one waiting message without blocking. A closed channel alone
        // is no message.
        bool try_receive();

    private:
        friend class StopChannel;
        explicit Receiver(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }
        std::shared_ptr<Shared> m_shared;
    };
};

}
