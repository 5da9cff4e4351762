/*
 * Decodes one audio track of a file through the dynamically loaded FFmpeg into 16 kHz mono 16-bit
 * samples. decode_media loads the function table and silences logging once, then a Decoding runs
 * the pipeline. A custom I/O context reads the file through FileReader, and the format context
 * picks the first usable audio stream. A codec context decodes that stream's packets, and each
 * frame is folded to mono floats and pushed into a StreamResampler built over the output vector.
 * Every FFmpeg object sits in a unique_ptr with a deleter, so each early return releases what was
 * made.
 */
#include "audio_decode/media_decoder.h"

#include "audio_decode/sample_conversion.h"

#include "audio_decode/ffmpeg_library.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace tovrelin::audio_decode {

namespace {

// Size of the buffer FFmpeg reads through. IoDeleter frees it through the I/O context.
constexpr int ReadBufferBytes = 65536;
// Below this no real recording is sampled; a header that says so is broken,
// and trusting it would make gigabytes of output from a small file.
constexpr int LowestPlausibleRateHz = 1000;
// The output is reserved from the declared duration, up to this much, so that
// a truthful file never grows its buffer and a lying one reserves no more.
constexpr double LongestReservedSeconds = 3.0 * 3600.0;

// decode_media has seen the libraries load before anything calls this.
FfmpegLibrary const& ff()
{
    // The failure text is discarded; this answers the same cached table that decode_media already
    // checked.
    std::string unused;
    return *ffmpeg_library(unused);
}

std::string error_text(int code)
{
    // Zero-filled and sized by FFmpeg's constant for error strings, so av_strerror has room for a
    // full message.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return text;
}

// The file cursor shared by the two callbacks: read_packet advances position and seek sets it. The
// file is only read at explicit offsets.
struct FileReader {
    platform::ReadableFile& file;
    std::uint64_t position = 0;
};

// FFmpeg's read callback. Any read failure becomes EIO and a zero-byte read becomes end of file.
// For example, 4096 bytes read at position 0 move the position to 4096.
int read_packet(void* opaque, std::uint8_t* buffer, int size)
{
    auto& reader = *static_cast<FileReader*>(opaque);
    auto read = reader.file.read_at(reader.position, std::span(reinterpret_cast<std::byte*>(buffer), static_cast<std::size_t>(size)));
    if (std::holds_alternative<std::string>(read))
        return AVERROR(EIO);
    auto count = std::get<std::size_t>(read);
    if (count == 0)
        return AVERROR_EOF;
    reader.position += count;
    return static_cast<int>(count);
}

// FFmpeg's seek callback. AVSEEK_FORCE is masked off, and AVSEEK_SIZE answers the size without
// moving. For example, SEEK_END with offset -10 on a 1000-byte file moves to 990. A target below
// zero is refused and leaves the position unchanged.
std::int64_t seek(void* opaque, std::int64_t offset, int whence)
{
    auto& reader = *static_cast<FileReader*>(opaque);
    auto size = static_cast<std::int64_t>(reader.file.size());
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(reader.position) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    reader.position = static_cast<std::uint64_t>(target);
    return target;
}

// Playlists and references inside a container would otherwise open files and
// addresses of the container's choosing.
int refuse_nested_open(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**)
{
    // Installed as io_open, so every nested open fails with a permission error.
    return AVERROR(EPERM);
}

// The buffer is freed through the context before the context itself, because avio_context_free
// does not free it.
struct IoDeleter {
    void operator()(AVIOContext* io) const
    {
        ff().av_freep(&io->buffer);
        ff().avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* format) const { ff().avformat_close_input(&format); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { ff().avcodec_free_context(&codec); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { ff().av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { ff().av_frame_free(&frame); }
};

// Maps one stored sample to a float near [-1, 1). Unsigned 8-bit is centred on 128 and scaled by
// 1/128, so 0 gives -1.0 and 255 about 0.992. Signed integers divide by 2 to the power of the bit
// width minus one. Floats pass through unscaled.
template<typename T>
float sample_value(void const* data, std::size_t index);
template<>
float sample_value<std::uint8_t>(void const* data, std::size_t index) { return (static_cast<float>(static_cast<std::uint8_t const*>(data)[index]) - 128.0f) * 0.0078125f; }
template<>
float sample_value<std::int16_t>(void const* data, std::size_t index) { return static_cast<float>(static_cast<std::int16_t const*>(data)[index]) * (1.0f / 32768.0f); }
template<>
float sample_value<std::int32_t>(void const* data, std::size_t index) { return static_cast<float>(static_cast<std::int32_t const*>(data)[index]) * (1.0f / 2147483648.0f); }
template<>
float sample_value<std::int64_t>(void const* data, std::size_t index) { return static_cast<float>(static_cast<double>(static_cast<std::int64_t const*>(data)[index]) * (1.0 / 9223372036854775808.0)); }
template<>
float sample_value<float>(void const* data, std::size_t index) { return static_cast<float const*>(data)[index]; }
template<>
float sample_value<double>(void const* data, std::size_t index) { return static_cast<float>(static_cast<double const*>(data)[index]); }

// Averages the channels at each sample index. Planar data has one plane per channel. Packed data
// interleaves them, so in stereo the right channel of sample 3 sits at index 7. A pair of 0.5 and
// -0.5 averages to 0.
template<typename T>
void fold(AVFrame const& frame, int channels, bool planar, std::vector<float>& mono)
{
    auto count = static_cast<std::size_t>(frame.nb_samples);
    mono.resize(count);
    auto divisor = static_cast<float>(channels);
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += planar ? sample_value<T>(frame.extended_data[c], i) : sample_value<T>(frame.extended_data[0], i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c));
        mono[i] = sum / divisor;
    }
}

// The frame's own channels averaged; false for a sample format we do not know.
bool fold_to_mono(AVFrame const& frame, std::vector<float>& mono)
{
    // At least one channel, so an unset layout divides by one rather than by zero.
    int channels = std::max(frame.ch_layout.nb_channels, 1);
    auto format = static_cast<AVSampleFormat>(frame.format);
    bool planar = ff().av_sample_fmt_is_planar(format) != 0;
    // The packed equivalent groups each format's planar and packed variants into one case; the
    // planar flag then picks the indexing in fold.
    switch (ff().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        fold<std::uint8_t>(frame, channels, planar, mono);
        return true;
    case AV_SAMPLE_FMT_S16:
        fold<std::int16_t>(frame, channels, planar, mono);
        return true;
    case AV_SAMPLE_FMT_S32:
        fold<std::int32_t>(frame, channels, planar, mono);
        return true;
    case AV_SAMPLE_FMT_S64:
        fold<std::int64_t>(frame, channels, planar, mono);
        return true;
    case AV_SAMPLE_FMT_FLT:
        fold<float>(frame, channels, planar, mono);
        return true;
    case AV_SAMPLE_FMT_DBL:
        fold<double>(frame, channels, planar, mono);
        return true;
    default:
        return false;
    }
}

// The state of one decode. m_resampler is constructed from m_output, and m_output is declared
// first, so it is built before the resampler receives it.
class Decoding {
public:
    Decoding(MediaKind kind, std::atomic<bool> const* cancel)
        : m_kind(kind)
        , m_cancel(cancel)
        , m_resampler(m_output)
    {
    }

    Result<std::vector<std::int16_t>> run(platform::ReadableFile& file, std::optional<std::string> const& extension);

private:
    bool cancelled() const { return m_cancel && m_cancel->load(); }
    // Takes every frame the decoder has ready; an error ends the decode.
    std::optional<AppError> drain_frames();
    std::optional<AppError> take_frame(AVFrame const& frame);

    MediaKind m_kind;
    std::atomic<bool> const* m_cancel;
    std::vector<std::int16_t> m_output;
    StreamResampler m_resampler;
    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    // Mono scratch buffer, reused across frames and resized to each frame's sample count.
    std::vector<float> m_mono;
};

Result<std::vector<std::int16_t>> Decoding::run(platform::ReadableFile& file, std::optional<std::string> const& extension)
{
    FileReader reader { file };
    // Allocated with av_malloc because the I/O context may free or replace it with FFmpeg's
    // allocator.
    auto* buffer = static_cast<std::uint8_t*>(ff().av_malloc(ReadBufferBytes));
    if (!buffer)
        return decode_errors::read_interrupted(error_text(AVERROR(ENOMEM)));
    std::unique_ptr<AVIOContext, IoDeleter> io(ff().avio_alloc_context(buffer, ReadBufferBytes, 0, &reader, read_packet, nullptr, seek));
    if (!io) {
        // No context was created, so the buffer is still freed here directly.
        ff().av_free(buffer);
        return decode_errors::read_interrupted(error_text(AVERROR(ENOMEM)));
    }

    // Kept raw until the open succeeds, and only then handed to format. A failed open frees it
    // itself.
    AVFormatContext* opening = ff().avformat_alloc_context();
    if (!opening)
        return decode_errors::read_interrupted(error_text(AVERROR(ENOMEM)));
    // The custom-I/O flag keeps avformat_close_input from closing pb, which io still owns. format
    // is declared after io and so is destroyed first.
    opening->pb = io.get();
    opening->flags |= AVFMT_FLAG_CUSTOM_IO;
    opening->io_open = refuse_nested_open;
    // The name only lends its extension to the probe; nothing opens it.
    std::string name = extension ? "input." + *extension : "input";
    int opened = ff().avformat_open_input(&opening, name.c_str(), nullptr, nullptr);
    if (opened < 0) {
        // avformat_open_input has freed the context.
        if (opened == AVERROR_INVALIDDATA || m_kind == MediaKind::Audio)
            return decode_errors::format_unsupported(m_kind);
        // Only a video container's failures other than invalid data carry the library's text.
        return decode_errors::format_unsupported(m_kind, error_text(opened));
    }
    std::unique_ptr<AVFormatContext, FormatDeleter> format(opening);
    // Fills in what a bare stream's header leaves out; a failure leaves the
    // declared values, which the checks below judge.
    ff().avformat_find_stream_info(format.get(), nullptr);

    // Takes the first audio stream with a known codec id. Every other stream is marked
    // AVDISCARD_ALL.
    AVStream* track = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (!track && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->codecpar->codec_id != AV_CODEC_ID_NONE)
            track = stream;
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (!track)
        return decode_errors::track_missing();
    // Catches both an absent rate (0) and an implausible one, such as a header claiming 8 Hz.
    if (track->codecpar->sample_rate < LowestPlausibleRateHz)
        return decode_errors::sample_rate_missing();

    AVCodec const* codec = ff().avcodec_find_decoder(track->codecpar->codec_id);
    if (!codec)
        return decode_errors::codec_unsupported();
    m_codec.reset(ff().avcodec_alloc_context3(codec));
    if (!m_codec)
        return decode_errors::codec_unsupported();
    int configured = ff().avcodec_parameters_to_context(m_codec.get(), track->codecpar);
    // Set after the parameters are copied and before avcodec_open2, where the thread count takes
    // effect.
    m_codec->thread_count = 1;
    if (configured >= 0)
        configured = ff().avcodec_open2(m_codec.get(), codec, nullptr);
    // Only a video container gets the library's text here.
    if (configured < 0)
        return m_kind == MediaKind::VideoContainer ? decode_errors::codec_unsupported(error_text(configured)) : decode_errors::codec_unsupported();

    double duration_seconds = 0.0;
    // format->duration is in AV_TIME_BASE units; zero or a negative value leaves the estimate at 0
    // s.
    if (format->duration > 0)
        duration_seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    duration_seconds = std::min(duration_seconds, LongestReservedSeconds);
    // For example, a 60 s file reserves 60*16000*1.01+16000 = 985,600 samples. The three-hour cap
    // limits the reserve to 174,544,000 samples. An unknown duration reserves one second.
    m_output.reserve(static_cast<std::size_t>(duration_seconds * 16000.0 * 1.01) + 16000);

    std::unique_ptr<AVPacket, PacketDeleter> packet(ff().av_packet_alloc());
    m_frame.reset(ff().av_frame_alloc());
    if (!packet || !m_frame)
        return decode_errors::decode_interrupted(error_text(AVERROR(ENOMEM)));

    // Cancellation is checked before each read. Packets of the chosen track are sent and then
    // unreffed, and all other packets are unreffed unused. Invalid data refused by the decoder is
    // passed over rather than fatal.
    while (true) {
        if (cancelled())
            return decode_errors::cancelled();
        int read = ff().av_read_frame(format.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return decode_errors::read_interrupted(error_text(read));
        bool ours = packet->stream_index == track->index;
        if (ours) {
            int sent = ff().avcodec_send_packet(m_codec.get(), packet.get());
            ff().av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                return decode_errors::decode_interrupted(error_text(sent));
            if (auto failure = drain_frames())
                return *failure;
        } else {
            ff().av_packet_unref(packet.get());
        }
    }
    // A null packet starts draining, so the frames the decoder held back come out; they are
    // drained only if the flush was accepted.
    if (ff().avcodec_send_packet(m_codec.get(), nullptr) >= 0) {
        if (auto failure = drain_frames())
            return *failure;
    }
    // Pushes the resampler's remaining input into m_output before the emptiness check, so a short
    // file's tail still counts.
    m_resampler.finish();
    if (m_output.empty())
        return decode_errors::no_usable_sound();
    return std::move(m_output);
}

// Loops until the decoder wants more input or is fully drained. Each frame is unreffed after
// take_frame so that m_frame can be reused.
std::optional<AppError> Decoding::drain_frames()
{
    while (true) {
        int received = ff().avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return std::nullopt;
        // A malformed packet is passed over, as one the decoder refused.
        if (received == AVERROR_INVALIDDATA)
            continue;
        if (received < 0)
            return decode_errors::decode_interrupted(error_text(received));
        auto failure = take_frame(*m_frame);
        ff().av_frame_unref(m_frame.get());
        if (failure)
            return failure;
    }
}

std::optional<AppError> Decoding::take_frame(AVFrame const& frame)
{
    // An empty frame is skipped, but a frame whose rate is below the floor ends the decode even
    // mid-stream.
    if (frame.nb_samples <= 0)
        return std::nullopt;
    if (frame.sample_rate < LowestPlausibleRateHz)
        return decode_errors::sample_rate_missing();
    if (!fold_to_mono(frame, m_mono))
        return decode_errors::codec_unsupported();
    // The rate is at least 1000 here, so the unsigned cast keeps its value.
    m_resampler.push(m_mono, static_cast<std::uint32_t>(frame.sample_rate));
    return std::nullopt;
}

}

Result<std::vector<std::int16_t>> decode_media(platform::ReadableFile& file, std::optional<std::string> const& extension, MediaKind kind, std::atomic<bool> const* cancel)
{
    // Every failure comes back as a value; the library's own chatter about
    // damaged input would only fill the error stream.
    std::string failure;
    FfmpegLibrary const* library = ffmpeg_library(failure);
    if (!library)
        return decode_errors::decode_interrupted(failure);
    // The log level is set once per process, however many decodes run and on however many threads.
    static std::once_flag quiet;
    std::call_once(quiet, [library] { library->av_log_set_level(AV_LOG_QUIET); });
    Decoding decoding(kind, cancel);
    return decoding.run(file, extension);
}

}
