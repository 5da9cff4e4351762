/*
 * Loads the three FFmpeg libraries at run time and resolves each listed function into one table,
 * once per process. load opens avutil, avcodec and avformat by soname and stops before resolving
 * if any of them failed; otherwise it fills every pointer. ffmpeg_library keeps that outcome in a
 * function-local static.
 */
#include "audio_decode/ffmpeg_library.h"

#include "platform/shared_library.h"

namespace tovrelin::audio_decode {

namespace {

// The resolved table and the first failure. An empty failure means every pointer was found.
struct Loaded {
    FfmpegLibrary functions;
    std::string failure;
};

// Never closed: decoded frames and contexts may outlive any one decoding.
void* open_library(char const* stem, int major, std::string& failure)
{
    // For example, stem "avcodec" with major 7 gives "libavcodec.so.7".
    std::string const name = "lib" + std::string(stem) + ".so." + std::to_string(major);
    platform::LoadedLibrary loaded = platform::load_shared_library(name);
    // Only the first failure is kept, though the later libraries are still opened.
    if (!loaded.handle && failure.empty())
        failure = name + ": " + (loaded.failure.empty() ? std::string("cannot be loaded") : loaded.failure);
    return loaded.handle;
}

Loaded load()
{
    Loaded loaded;
    void* avutil = open_library("avutil", LIBAVUTIL_VERSION_MAJOR, loaded.failure);
    void* avcodec = open_library("avcodec", LIBAVCODEC_VERSION_MAJOR, loaded.failure);
    void* avformat = open_library("avformat", LIBAVFORMAT_VERSION_MAJOR, loaded.failure);
    if (!loaded.failure.empty())
        return loaded;
// A missing symbol records only the first gap, and resolution goes on for the rest of the list.
#define TOVRELIN_FFMPEG_RESOLVE(library, name)                                                             \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(platform::library_symbol(library, #name)); \
    if (!loaded.functions.name && loaded.failure.empty())                                                  \
        loaded.failure = std::string("lib" #library " has no ") + #name;
    TOVRELIN_FFMPEG_FUNCTIONS(TOVRELIN_FFMPEG_RESOLVE)
#undef TOVRELIN_FFMPEG_RESOLVE
    return loaded;
}

}

FfmpegLibrary const* ffmpeg_library(std::string& failure)
{
    // Initialised once, thread-safely, on the first call, so a failed load is never retried.
    static Loaded const loaded = load();
    if (!loaded.failure.empty()) {
        failure = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}

}
