#pragma once

#include <filesystem>

namespace tovrelin {

// Where the program keeps its data on this machine.
struct AppPaths {
    std::filesystem::path data_dir;      // $XDG_DATA_HOME/ai.tovrelin.desktop
    std::filesystem::path store_dir;     // data_dir / "Halvenor"
    std::filesystem::path engine_dir;    // data_dir / "whisper"
    std::filesystem::path temp_dir;      // $TMPDIR/tovrelin-<uid>, private
    std::filesystem::path downloads_dir; // the XDG download folder
    std::filesystem::path resource_dir;  // what ships beside the executable
};

}
