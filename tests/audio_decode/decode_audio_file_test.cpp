/*
 * Decodes audio files produced on the fly by ffmpeg and judges the result by length and loudness
 * rather than exact samples, since lossy codecs change them. decode_audio_file yields 16 kHz mono
 * int16 samples, as the sample counts and rms_between's indexing assume, so three seconds are
 * about 48000 samples. Fixtures write a WAV with a tone in known seconds, encode it to each format
 * and check the tone is loud where it was and quiet elsewhere. Other tests cover mid-stream rate
 * changes, multi-track files, read failures, cancellation, refused inputs and which paths are
 * routed to the video messages.
 */
#include "audio_decode/decode_audio_file.h"
#include "audio_decode/media_decoder.h"
#include "audio_decode/media_routing.h"
#include "audio_decode/memory_file.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tovrelin::audio_decode {
namespace {

using namespace fixtures;

// Root mean square of the samples between two times at 16000 per second; the end is clamped to the
// data and an empty span gives 0, so 1.2 to 1.8 s covers indices 19200 up to 28800.
double rms_between(std::vector<std::int16_t> const& samples, double from_s, double to_s)
{
    auto from = static_cast<std::size_t>(from_s * 16000);
    auto to = std::min(samples.size(), static_cast<std::size_t>(to_s * 16000));
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Three seconds, the tone in the middle one, 44.1 kHz stereo.
std::filesystem::path source_wav()
{
    // Built once per process on first use and reused by every test that encodes from it.
    static std::filesystem::path path = [] {
        auto p = scratch_folder() / "source.wav";
        write_bytes(p, pcm16_wav(tone_between(3.0, 1.0, 2.0, 44100), 2, 44100));
        return p;
    }();
    return path;
}

// The text is ffmpeg input arguments, a blue 64×64 picture at 10 frames a second for three
// seconds, placed before the audio input when a case needs a video track.
std::filesystem::path silent_video_input() { return "-f lavfi -i color=c=blue:s=64x64:r=10:d=3"; }

struct EncodedCase {
    char const* name;
    char const* file_name;
    std::string arguments; // between the source and the output
    // Adds the silent picture input so the output is a real video container.
    bool with_video = false;
};

void PrintTo(EncodedCase const& c, std::ostream* out) { *out << c.name; }

class DecodesGeneratedFile : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(DecodesGeneratedFile, ToItsLengthWithTheToneWhereItWas)
{
    auto const& c = GetParam();
    auto output = scratch_folder() / c.file_name;
    std::string inputs = (c.with_video ? silent_video_input().string() + " " : std::string()) + "-i " + quoted(source_wav());
    ASSERT_TRUE(ffmpeg(inputs + " " + c.arguments + " " + quoted(output))) << c.arguments;

    auto decoded = decode_audio_file(output, nullptr);
    ASSERT_TRUE(decoded) << decoded.error().debug();
    // Three seconds at 16 kHz is 48000 samples; 1600 allows a tenth of a second of encoder padding
    // or trimming.
    EXPECT_NEAR(static_cast<double>(decoded->size()), 48000.0, 1600.0);
    // Each window stays at least a fifth of a second inside the tone or the silence, leaving room
    // for codec smearing at the edges.
    EXPECT_GT(rms_between(*decoded, 1.2, 1.8), 8000.0);
    EXPECT_LT(rms_between(*decoded, 0.1, 0.8), 400.0);
    EXPECT_LT(rms_between(*decoded, 2.25, 2.9), 400.0);
}

// The three video cases use -shortest so the output stops with the shorter of the picture and
// sound streams; the AVI name is in capitals.
INSTANTIATE_TEST_SUITE_P(Formats, DecodesGeneratedFile,
    ::testing::Values(
        EncodedCase { "wav_u8", "u8.wav", "-c:a pcm_u8" },
        EncodedCase { "wav_s16", "s16.wav", "-c:a pcm_s16le" },
        EncodedCase { "wav_s24", "s24.wav", "-c:a pcm_s24le" },
        EncodedCase { "wav_s32", "s32.wav", "-c:a pcm_s32le" },
        EncodedCase { "wav_float", "f32.wav", "-c:a pcm_f32le" },
        EncodedCase { "mp3", "tone.mp3", "-c:a libmp3lame -b:a 128k" },
        EncodedCase { "m4a", "tone.m4a", "-c:a aac -b:a 96k" },
        EncodedCase { "adts", "tone.aac", "-c:a aac -f adts" },
        EncodedCase { "flac", "tone.flac", "-c:a flac" },
        EncodedCase { "vorbis", "tone.ogg", "-c:a libvorbis" },
        EncodedCase { "opus", "tone.opus", "-c:a libopus" },
        EncodedCase { "mp4", "clip.mp4", "-c:v mpeg4 -c:a aac -shortest", true },
        EncodedCase { "avi", "clip.AVI", "-c:v mpeg4 -c:a libmp3lame -shortest", true },
        EncodedCase { "mov", "clip.mov", "-c:v mpeg4 -c:a aac -shortest", true }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(DecodeAudioFile, FollowsEachFramesOwnRateWhenTheStreamChangesIt)
{
    // One second at 44.1 kHz then one at 48 kHz in one MP3 stream: the frames
    // after the change are decoded at a rate the track never declared.
    auto first = scratch_folder() / "first.mp3";
    auto second = scratch_folder() / "second.mp3";
    auto first_wav = scratch_folder() / "first.wav";
    auto second_wav = scratch_folder() / "second.wav";
    write_bytes(first_wav, pcm16_wav(tone_between(1.0, 0.0, 1.0, 44100), 2, 44100));
    write_bytes(second_wav, pcm16_wav(tone_between(1.0, 0.0, 1.0, 48000), 2, 48000));
    // -write_xing 0 drops the leading info frame libmp3lame writes, so once the two files are
    // joined no frame describes only the first one's length.
    ASSERT_TRUE(ffmpeg("-i " + quoted(first_wav) + " -c:a libmp3lame -write_xing 0 " + quoted(first)));
    ASSERT_TRUE(ffmpeg("-i " + quoted(second_wav) + " -c:a libmp3lame -write_xing 0 " + quoted(second)));
    auto joined = read_bytes(first);
    auto tail = read_bytes(second);
    joined.insert(joined.end(), tail.begin(), tail.end());
    auto path = scratch_folder() / "rates.mp3";
    write_bytes(path, joined);

    auto decoded = decode_audio_file(path, nullptr);
    ASSERT_TRUE(decoded) << decoded.error().debug();
    // Two seconds at 16 kHz; the tone across the second half shows the 48 kHz frames were
    // converted at their own rate, not the first one.
    EXPECT_NEAR(static_cast<double>(decoded->size()), 32000.0, 1600.0);
    EXPECT_GT(rms_between(*decoded, 1.2, 1.9), 8000.0);
}

TEST(DecodeAudioFile, VorbisWithShortAndLongBlocksGivesItsLength)
{
    // Clicks in silence make the encoder switch block sizes, so later frames
    // are larger than the first.
    std::vector<std::int16_t> clicks(44100 * 3, 0);
    // A 64-sample burst every 11025 samples, a quarter second at 44.1 kHz.
    for (std::size_t i = 0; i < clicks.size(); i += 11025)
        for (std::size_t k = 0; k < 64 && i + k < clicks.size(); ++k)
            clicks[i + k] = static_cast<std::int16_t>(k % 2 ? 30000 : -30000);
    auto source = scratch_folder() / "clicks.wav";
    write_bytes(source, pcm16_wav(clicks, 1, 44100));
    auto path = scratch_folder() / "clicks.ogg";
    ASSERT_TRUE(ffmpeg("-i " + quoted(source) + " -c:a libvorbis -q:a 2 " + quoted(path)));
    auto decoded = decode_audio_file(path, nullptr);
    ASSERT_TRUE(decoded) << decoded.error().debug();
    // A tighter tolerance than the format cases, 800 samples or a twentieth of a second.
    EXPECT_NEAR(static_cast<double>(decoded->size()), 48000.0, 800.0);
}

TEST(DecodeAudioFile, DecodesOnlyTheFirstAudioTrack)
{
    auto loud = scratch_folder() / "loud.wav";
    write_bytes(loud, pcm16_wav(tone_between(3.0, 0.0, 3.0, 44100), 2, 44100));
    auto path = scratch_folder() / "two-tracks.m4a";
    // The first track is the source, silent at its start; the second is loud throughout, so quiet
    // at 0.1 to 0.8 s shows the second was neither decoded nor mixed in.
    ASSERT_TRUE(ffmpeg("-i " + quoted(source_wav()) + " -i " + quoted(loud) + " -map 0:a -map 1:a -c:a aac " + quoted(path)));
    auto decoded = decode_audio_file(path, nullptr);
    ASSERT_TRUE(decoded) << decoded.error().debug();
    EXPECT_LT(rms_between(*decoded, 0.1, 0.8), 400.0);
}

TEST(DecodeAudioFile, RefusesAFileDeclaringAnImplausibleRate)
{
    auto path = scratch_folder() / "slow.wav";
    // Five thousand samples declared at 500 Hz, a rate the decoder refuses.
    write_bytes(path, pcm16_wav(std::vector<std::int16_t>(5000, 1000), 1, 500));
    auto decoded = decode_audio_file(path, nullptr);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, "audioSampleRateMissing");
}

TEST(DecodeAudioFile, AReadErrorMidFileIsAnErrorWithItsDetail)
{
    // Serves reads only within the first half of the file and fails any read reaching past the
    // midpoint, so decoding fails after it has started.
    class FailingFile final : public platform::ReadableFile {
    public:
        explicit FailingFile(std::vector<std::uint8_t> bytes)
            : m_inner(std::move(bytes))
        {
        }
        std::uint64_t size() const override { return m_inner.size(); }
        std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::byte> into) override
        {
            if (offset + into.size() > m_inner.size() / 2)
                return std::string("Input/output error");
            return m_inner.read_at(offset, into);
        }

    private:
        MemoryFile m_inner;
    };
    // Twenty seconds of 44.1 kHz stereo, so the failure comes well into the decode.
    FailingFile file(pcm16_wav(tone_between(20.0, 0.0, 20.0, 44100), 2, 44100));
    // Calls decode_media directly to hand it the failing file, with the extension and kind a path
    // would otherwise supply.
    auto decoded = decode_media(file, "wav", MediaKind::Audio, nullptr);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, "audioReadInterrupted");
    EXPECT_TRUE(decoded.error().detail);
}

TEST(DecodeAudioFile, ACancelledJobEndsBeforeAnySampleIsKept)
{
    // Set before the call, so the job stops before keeping any sample; the message, not the code,
    // carries the cancellation.
    std::atomic<bool> cancel { true };
    auto decoded = decode_audio_file(source_wav(), &cancel);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "transcription-annulee");
}

struct BadInput {
    char const* name;
    // Builds the input only when its case runs, so each case does its own ffmpeg work.
    std::function<std::filesystem::path()> make;
    char const* code;
    // When set, the message must mention "MOV ou AVI", the wording used for video containers.
    bool video_message = false;
};
void PrintTo(BadInput const& c, std::ostream* out) { *out << c.name; }

class RefusesBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RefusesBadInput, WithItsError)
{
    auto path = GetParam().make();
    auto decoded = decode_audio_file(path, nullptr);
    ASSERT_FALSE(decoded) << "decoded " << decoded->size() << " samples";
    EXPECT_EQ(decoded.error().code, GetParam().code) << decoded.error().debug();
    if (GetParam().video_message) {
        EXPECT_NE(decoded.error().message.find("MOV ou AVI"), std::string::npos);
    }
}

std::filesystem::path written(char const* name, std::vector<std::uint8_t> const& bytes)
{
    auto path = scratch_folder() / name;
    write_bytes(path, bytes);
    return path;
}

std::vector<std::uint8_t> random_bytes(std::size_t count)
{
    // Fixed seed, so the noise is the same on every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Encodes the source in full, then keeps only the given fraction of its bytes; an empty path comes
// back if ffmpeg fails.
std::filesystem::path cut(char const* from, char const* arguments, char const* name, double keep)
{
    auto whole = scratch_folder() / from;
    if (!ffmpeg("-i " + quoted(source_wav()) + " " + arguments + " " + quoted(whole)))
        return {};
    auto bytes = read_bytes(whole);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
    return written(name, bytes);
}

// A missing path and a folder are unreadable; bytes that match no format, whatever the extension,
// are unsupported; a file that opens but holds no audio stream, such as a PNG named .m4a, gives
// audioTrackMissing.
INSTANTIATE_TEST_SUITE_P(Inputs, RefusesBadInput,
    ::testing::Values(
        BadInput { "missing", [] { return scratch_folder() / "missing.mov"; }, "audioFileUnreadable" },
        BadInput { "folder", [] { return scratch_folder(); }, "audioFileUnreadable" },
        BadInput { "empty", [] { return written("empty.mp3", {}); }, "audioFormatUnsupported" },
        BadInput { "random_bytes", [] { return written("noise.wav", random_bytes(200000)); }, "audioFormatUnsupported" },
        BadInput { "text_as_avi", [] { return written("notes.avi", std::vector<std::uint8_t>(400, 'a')); }, "audioFormatUnsupported", true },
        BadInput { "image_as_m4a", [] {
            auto path = scratch_folder() / "picture.m4a";
            ffmpeg("-f lavfi -i color=c=red:s=32x32:d=0.1 -frames:v 1 -c:v png -f image2 " + quoted(path));
            return path; }, "audioTrackMissing" },
        BadInput { "video_without_audio", [] {
            auto path = scratch_folder() / "silent.mp4";
            ffmpeg(silent_video_input().string() + " -c:v mpeg4 -an " + quoted(path));
            return path; }, "audioTrackMissing" },
        BadInput { "truncated_m4a", [] { return cut("whole.m4a", "-c:a aac", "cut.m4a", 0.5); }, "audioFormatUnsupported" },
        BadInput { "truncated_wav_header", [] { return cut("whole.wav", "-c:a pcm_s16le", "cut.wav", 0.0001); }, "audioFormatUnsupported" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(MediaRouting, SendsOnlyAviAndMovToTheVideoMessages)
{
    // Only the final component's extension counts, compared without regard to case.
    for (char const* path : { "Meeting.MOV", "clip.Avi", "/x/y/x.mOv" })
        EXPECT_EQ(media_kind_of(path), MediaKind::VideoContainer) << path;
    // A name that is only .avi, an extension merely starting with avi, and avi in a folder name
    // all stay audio.
    for (char const* path : { "clip.avi2", "avi", ".avi", "film.mp4", "dir.avi/file" })
        EXPECT_EQ(media_kind_of(path), MediaKind::Audio) << path;
    EXPECT_EQ(extension_of("a.MP3"), "MP3");
    // ".." has no extension, and with several dots only the text after the last one is taken.
    EXPECT_EQ(extension_of(".."), std::nullopt);
    EXPECT_EQ(extension_of("archive.tar.gz"), "gz");
}

}
}
