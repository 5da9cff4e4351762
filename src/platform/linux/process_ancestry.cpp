/*
 * Decides whether one process is another or descends from it by walking parent ids through /proc.
 * descends_from reads each process's stat file and cuts it after the last ')'.
 * parent_after_command pulls the parent id from that text, and the walk repeats from that id.
 */
#include "platform/linux/process_ancestry.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::platform::linux_proc {

namespace {

// The parent's id in what follows the command's ')': " state ppid ...".
std::optional<unsigned> parent_after_command(std::string_view rest)
{
    // Trims spaces and tabs from the front of `rest` in place; the lambda captures the view by
    // reference, so each call moves the view forward.
    auto skip_blanks = [&rest] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    };
    skip_blanks();
    if (rest.empty())
        return std::nullopt;
    // Assumes the state is a single character. For ") S 812 0 ..." this leaves " 812 0 ...".
    rest.remove_prefix(1); // the state letter
    skip_blanks();
    unsigned parent = 0;
    // from_chars stops at the first non-digit, so "812 0 ..." yields 812. Text that starts with no
    // digit, or a value too large for unsigned, gives no parent.
    if (std::from_chars(rest.data(), rest.data() + rest.size(), parent).ec != std::errc())
        return std::nullopt;
    return parent;
}

}

bool descends_from(std::uint32_t child, std::uint32_t ancestor)
{
    // The walk stops at 32 generations or when the id reaches 0 or 1. For example, with 900 → 812
    // → 1 and ancestor 812, the second pass returns true.
    for (int depth = 0; depth < 32 && child > 1; ++depth) {
        // The id is compared before its stat file is read, so a process that is its own ancestor
        // needs no /proc read.
        if (child == ancestor)
            return true;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%u/stat", child);
        FILE* file = std::fopen(path, "r");
        if (!file)
            return false;
        // "pid (comm) state ppid": comm may hold spaces and parentheses, so
        // read after the last ')'.
        char buffer[1024] = {};
        // Reads at most 1023 bytes. The zeroed buffer and the explicit count keep the string to
        // what was read.
        std::size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        std::string stat(buffer, count);
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return false;
        std::optional<unsigned> const parent = parent_after_command(std::string_view(stat).substr(close + 1));
        if (!parent)
            return false;
        child = *parent;
    }
    return false;
}

}
