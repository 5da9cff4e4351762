#pragma once

#include "app/feature.h"
#include "platform/opener.h"

#include <memory>

namespace tovrelin::calendar_draft {

// Owner of open_calendar_draft: the draft written into the private temporary
// folder and handed to the desktop's default calendar application.
class CalendarDraftFeature final : public Feature {
public:
    CalendarDraftFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::unique_ptr<platform::Opener> opener);

private:
    std::filesystem::path m_temp_dir;
    std::unique_ptr<platform::Opener> m_opener;
};

}
