#pragma once

#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tovrelin::platform::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Headers = std::unique_ptr<curl_slist, SlistDeleter>;

// A new easy handle after libcurl's process-wide set-up, done once for every
// client of the library; null when either fails.
Easy new_easy_handle();

// What every transfer of ours asks of the peer: a verified certificate for the
// host named, signals left alone, and our user agent.
void set_verified_peer(CURL* handle, HttpTrust const& trust, std::string const& user_agent);

}
