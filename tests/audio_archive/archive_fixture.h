/*
 * Helpers shared by the archive tests: a uniquely named temporary folder removed when it goes out
 * of scope, a standard data/Halvenor layout with an outside folder beside it, and small whole-file
 * read, write and sorted listing functions. Each test builds its own TempFolder or ArchiveFolders,
 * so tests never share paths.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrelin::audio_archive::testing_support {

namespace fs = std::filesystem;

// A private folder for one test, removed with everything in it.
struct TempFolder {
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable std::string;
    // failure throws instead of leaving path empty.
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tovrelin-archive-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // All errors go into ec so destruction never throws. Links are skipped so the permission
    // change does not reach their targets, which may lie outside the folder.
    ~TempFolder()
    {
        std::error_code ec;
        // Tests take permissions away; give them back so the folder goes.
        for (auto const& entry : fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec)) {
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path, ec);
    }
    // Copying is deleted because two copies would each delete the same folder.
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    fs::path path;
};

// A data folder with its archives: data/Halvenor/{MeetingAudio,DictationAudio}.
struct ArchiveFolders {
    // Declared first so temp.path exists before the paths below, which are built in declaration
    // order, read it.
    TempFolder temp;
    fs::path data = temp.path / "data";
    fs::path meetings = data / "Halvenor" / "MeetingAudio";
    fs::path dictations = data / "Halvenor" / "DictationAudio";
    fs::path outside = temp.path / "outside";

    ArchiveFolders()
    {
        fs::create_directories(meetings);
        fs::create_directories(dictations);
        fs::create_directories(outside);
    }
};

inline void write_file(fs::path const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The file's content, or nothing when it cannot be opened.
inline std::optional<std::string> read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Errors are ignored, so a missing or unreadable folder lists as empty; names come back in byte
// order.
inline std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}
