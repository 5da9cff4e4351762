/*
 * Sets the calling thread's name as the kernel records it, cut to fit.
 */
#include "platform/thread_name.h"

#include <pthread.h>

namespace tovrelin::platform {

void set_current_thread_name(std::string const& name)
{
    // Linux holds 15 characters plus the terminator, and pthread_setname_np fails on longer names.
    std::string cut = name.substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

}
