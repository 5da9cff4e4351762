/*
 * Makes libcurl easy handles behind a one-time, process-wide set-up, and applies the peer checks
 * every transfer shares.
 */
#include "platform/linux/curl_common.h"

#include <mutex>

namespace tovrelin::platform::curl {

Easy new_easy_handle()
{
    static std::once_flag initialised;
    static bool ready = false;
    // call_once runs the set-up once even when threads race; a failed set-up is remembered, so
    // every later call answers null without retrying.
    std::call_once(initialised, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!ready)
        return nullptr;
    return Easy(curl_easy_init());
}

void set_verified_peer(CURL* handle, HttpTrust const& trust, std::string const& user_agent)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (trust.authority_file)
        curl_easy_setopt(handle, CURLOPT_CAINFO, trust.authority_file->c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
}

}
