/*
 * Picks download names and moves finished downloads into place without overwriting.
 * download_file_name cleans a suggested name. download_temporary_path reserves a unique temporary
 * file in the folder. publish_download renames it to the clean name or, when that name is taken,
 * to a numbered variant.
 */
#include "shell/download_saving.h"

#include <cerrno>
#include <random>
#include <system_error>

namespace tovrelin::shell {

namespace fs = std::filesystem;

namespace {

constexpr int max_numbered_names = 999;

platform::FileFailure failure(int error, std::string const& call)
{
    return { error, call + ": " + std::generic_category().message(error) };
}

}

// Keeps only the text after the last slash and drops control bytes. "dir/re\tport.pdf" gives
// "report.pdf", while an empty result, "." or ".." gives "download".
std::string download_file_name(std::string_view suggested)
{
    std::size_t const slash = suggested.find_last_of('/');
    std::string_view const last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    std::string name;
    for (char const c : last) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            name.push_back(c);
    }
    if (name.empty() || name == "." || name == "..")
        return "download";
    return name;
}

// The number goes before the last dot: "photo.jpg" with 2 gives "photo (2).jpg" and
// "archive.tar.gz" gives "archive.tar (1).gz".
std::string numbered_file_name(std::string const& name, int n)
{
    std::size_t const dot = name.find_last_of('.');
    std::string const suffix = " (" + std::to_string(n) + ")";
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

platform::FileResult<fs::path> download_temporary_path(fs::path const& folder, std::string const& name)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return failure(ec.value(), "mkdir " + folder.string());
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xffffff);
    // Up to 16 random six-hex-digit tags are tried; each name found to exist already leads to
    // another try, and exhausting them fails with EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%06x", digits(random));
        fs::path candidate = folder / (std::string(platform::temporary_file_prefix) + tag + "-" + name);
        // Reserve the name so that two downloads never share it; WebKit
        // writes over the empty file.
        auto reserved = platform::create_empty_file_new(candidate);
        if (!reserved)
            return failure(reserved.error().error, "open " + candidate.string());
        if (*reserved == platform::CreateOutcome::Created)
            return candidate;
    }
    return failure(EEXIST, "open " + folder.string());
}

platform::FileResult<fs::path> publish_download(fs::path const& temporary, fs::path const& folder, std::string const& name)
{
    // Tries the plain name first, then " (1)" up to " (999)"; any rename failure other than an
    // existing target is returned at once.
    for (int n = 0; n <= max_numbered_names; ++n) {
        fs::path const target = folder / (n == 0 ? name : numbered_file_name(name, n));
        auto renamed = platform::rename_without_replacing(temporary, target);
        if (!renamed)
            return renamed.error();
        if (*renamed == platform::RenameOutcome::Renamed)
            return target;
    }
    return failure(EEXIST, "rename " + temporary.string());
}

}
