#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tovrelin::shell {

// What the pages hold by number until they close it ("plugin:resources|close").
class Resource {
public:
    virtual ~Resource() = default;
    // Called once, when the page closes it; whoever still holds it lets go soon after.
    virtual void close() = 0;
};

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource)
    {
        std::lock_guard lock(m_mutex);
        std::uint32_t const id = m_next++;
        m_resources.emplace(id, std::move(resource));
        return id;
    }
    template<typename T>
    std::shared_ptr<T> get(std::uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_resources.find(id);
        return found == m_resources.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }
    // False when nothing has that number.
    bool close(std::uint32_t id)
    {
        std::shared_ptr<Resource> resource;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_resources.find(id);
            if (found == m_resources.end())
                return false;
            resource = std::move(found->second);
            m_resources.erase(found);
        }
        resource->close();
        return true;
    }

private:
    std::mutex m_mutex;
    std::uint32_t m_next = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> m_resources;
};

}
