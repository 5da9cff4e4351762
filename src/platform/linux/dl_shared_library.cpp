/*
 * Loads shared libraries with dlopen, binding every symbol at once (RTLD_NOW) and keeping them out
 * of the global namespace (RTLD_LOCAL), and looks symbols up with dlsym, which returns null for a
 * missing one.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace tovrelin::platform {

LoadedLibrary load_shared_library(std::string const& name)
{
    LoadedLibrary loaded;
    loaded.handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded.handle) {
        char const* why = ::dlerror();
        // dlerror may return null, which leaves an empty failure text.
        loaded.failure = why ? why : "";
    }
    return loaded;
}

void* library_symbol(void* library, char const* symbol)
{
    return ::dlsym(library, symbol);
}

}
