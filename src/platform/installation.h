#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::platform {

// An installation in a folder of its own: the program is
// <prefix>/lib/tovrelin/<version>/tovrelin and <prefix>/bin/tovrelin a
// symbolic link to it, so that a whole version is replaced by one rename of
// the link.
struct Installation {
    std::filesystem::path versions_dir; // <prefix>/lib/tovrelin
    std::filesystem::path current;      // <prefix>/lib/tovrelin/<version>
    std::filesystem::path launcher;     // <prefix>/bin/tovrelin
    // The user owns the prefix, the link's folder and the versions and may
    // write there; otherwise (a system package) why not.
    bool replaceable = false;
    std::string refusal;
};

// The installation `executable` (the running program's resolved path) is the
// program of, when the launcher links to it; nothing for a program run from
// anywhere else (a build folder, say).
std::optional<Installation> find_installation(std::filesystem::path const& executable);

// Told the name of each step of a replacement or a tidy-up once it is done,
// so that a test can end the process between any two.
using InstallStep = std::function<void(std::string_view step)>;

// Unpacks the tar archive `package` (any compression) into a folder beside
// the current version, flushes it, names it `version` and points the launcher
// at its program with one rename. The archive holds the version folder's tree
// with "tovrelin" at its top; absolute names, "..", links leaving the folder,
// hard links and special files refuse it. Until the link's rename nothing the
// running installation uses is touched; on any failure the unpacked folder
// goes and the text says what failed. Blocks.
std::optional<std::string> install_version(Installation const& installation, std::filesystem::path const& package, std::string const& version,
    InstallStep const& after_step = {});

// At start, when the launcher links to the running version: removes what an
// interrupted replacement left and the versions the launcher no longer names.
void tidy_installation(Installation const& installation, InstallStep const& after_step = {});

}
