#include "platform/linux/process_ancestry.h"

#include <cstdio>
#include <string>

namespace tovrelin::platform::linux_proc {

bool descends_from(std::uint32_t child, std::uint32_t ancestor)
{
    for (int depth = 0; depth < 32 && child > 1; ++depth) {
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
        std::size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        std::string stat(buffer, count);
        std::size_t close = stat.rfind(')');
        unsigned parent = 0;
        char state = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %u", &state, &parent) != 2)
            return false;
        child = parent;
    }
    return false;
}

}
