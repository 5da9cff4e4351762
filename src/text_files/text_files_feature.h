#pragma once

#include "app/feature.h"
#include "text_files/text_files.h"

namespace tovrelin::text_files {

// Owner of read_text_file and write_text_file, which the dispatcher runs on
// the blocking pool.
class TextFilesFeature final : public Feature {
public:
    explicit TextFilesFeature(CommandRegistry& registry);
};

}
