#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <string>

namespace tovrelin::audio_decode {

// The FFmpeg functions the decoder calls, each taken from the library built
// for these headers. They are loaded on the first decoding rather than with
// the program: FFmpeg and the seventy-odd codec libraries it needs cost
// every start their loading and relocation, and about 12 MiB of private
// memory, for a feature most runs never use.
#define TOVRELIN_FFMPEG_FUNCTIONS(X)          \
    X(avutil, av_strerror)                    \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_free)                        \
    X(avutil, av_freep)                       \
    X(avutil, av_sample_fmt_is_planar)        \
    X(avutil, av_get_packed_sample_fmt)       \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_send_packet)           \
    X(avcodec, avcodec_receive_frame)         \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)            \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avformat_open_input)          \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_close_input)         \
    X(avformat, av_read_frame)

struct FfmpegLibrary {
// A member named as the function cannot be put in parentheses.
#define TOVRELIN_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    TOVRELIN_FFMPEG_FUNCTIONS(TOVRELIN_FFMPEG_POINTER)
#undef TOVRELIN_FFMPEG_POINTER
};

// Loads the three libraries once, by the major versions of these headers,
// and answers the functions; null with `failure` set when a library or a
// function is missing (then every later call answers the same). Any thread.
FfmpegLibrary const* ffmpeg_library(std::string& failure);

}
