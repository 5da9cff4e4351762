#pragma once

#include "app/feature.h"
#include "text_files/text_files.h"

namespace tovrelin::text_files {

// Owner of read_text_file and write_text_file, which the dispatcher runs on
// the blocking pool, and of the process-wide temporary-name counter.
class TextFilesFeature final : public Feature {
public:
    TextFilesFeature(CommandRegistry& registry, std::uint32_t process_id);

private:
    TemporaryCounter m_counter;
    std::uint32_t m_process_id;
};

}
