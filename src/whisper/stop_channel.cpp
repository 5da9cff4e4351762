/*
 * Implements the stop channel over one shared count and closed flag guarded by a mutex. send adds
 * a message, and release marks the channel closed and drops the sender's share. Each receiver call
 * consumes at most one message, while a closed channel keeps answering Stopped.
 */
#include "whisper/stop_channel.h"

namespace tovrelin::whisper {

std::pair<StopChannel::Sender, StopChannel::Receiver> StopChannel::make()
{
    auto shared = std::make_shared<Shared>();
    return { Sender(shared), Receiver(shared) };
}

void StopChannel::Sender::send()
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->messages;
    }
    m_shared->changed.notify_all();
}

void StopChannel::Sender::release()
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->changed.notify_all();
    m_shared.reset();
}

StopChannel::Wait StopChannel::Receiver::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    // Messages are counted, so two sends before any wait give two Stopped answers.
    bool stopped = m_shared->changed.wait_for(lock, timeout, [&] { return m_shared->messages > 0 || m_shared->closed; });
    if (!stopped)
        return Wait::TimedOut;
    if (m_shared->messages > 0)
        --m_shared->messages;
    return Wait::Stopped;
}

bool StopChannel::Receiver::try_receive()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->messages == 0)
        return false;
    --m_shared->messages;
    return true;
}

}
