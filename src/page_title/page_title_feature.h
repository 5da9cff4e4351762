#pragma once

#include "app/feature.h"
#include "page_title/page_title.h"
#include "platform/http_client.h"

#include <chrono>

namespace tovrelin::page_title {

struct PageTitleSettings {
    std::chrono::milliseconds total_timeout { 5000 };
    // Only tests serve pages on loopback; everyone else refuses it.
    AllowLoopback loopback = AllowLoopback::No;
    platform::HttpTrust trust;
};

// The body of fetch_page_title: check, one GET, status and type, at most
// about a quarter of a megabyte read, the title. Blocks the calling worker
// for at most the time-out.
Result<std::string> fetch_page_title(std::string_view url, PageTitleSettings const& settings);

// Owner of fetch_page_title, a task on the worker pool; calls share nothing.
class PageTitleFeature final : public Feature {
public:
    explicit PageTitleFeature(CommandRegistry& registry, PageTitleSettings settings = {});

private:
    PageTitleSettings m_settings;
};

}
