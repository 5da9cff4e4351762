/*
 * Runs body to completion on a new thread whose stack size the caller chooses, returning false
 * when the thread cannot be set up or started.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

namespace tovrelin::platform {

bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> const& body)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
    pthread_t thread {};
    if (created) {
        // body is passed by address, which stays valid because the function joins the thread
        // before returning; the const_cast only fits pthread_create's void* parameter.
        created = pthread_create(
                      &thread, &attributes, +[](void* data) -> void* {
                          (*static_cast<std::function<void()> const*>(data))();
                          return nullptr;
                      },
                      const_cast<std::function<void()>*>(&body))
            == 0;
    }
    pthread_attr_destroy(&attributes);
    if (!created)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

}
