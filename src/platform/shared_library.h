#pragma once

#include <string>

namespace tovrelin::platform {

// A shared library loaded into the process with every symbol bound at once,
// so that a missing dependency fails the load rather than a later call. It
// stays loaded for the rest of the run.
struct LoadedLibrary {
    void* handle = nullptr;
    // The loader's own reason when `handle` is null; may be empty.
    std::string failure;
};

// `name` is an absolute path or a file name the system's loader looks up.
LoadedLibrary load_shared_library(std::string const& name);

// The address of `symbol` in a loaded library, or nullptr.
void* library_symbol(void* library, char const* symbol);

}
