// The pinned engine libraries themselves: the load from the folder alone, a
// damaged model kept in its child, and, with two tiny generated models (real
// ones cannot be had here), the configuration record proven by its effect.

#include "meeting_diarization/diarization_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include <stdlib.h>

namespace tovrelin::meeting_diarization {
namespace {

namespace fs = std::filesystem;

// A temporary folder holding the real runtime and engine libraries. It has no models until
// damaged_models or a fixture copies them in, and the destructor removes it all.
class RealTree {
public:
    RealTree()
    {
        char pattern[] = "/tmp/tovrelin-real-diarization-XXXXXX";
        m_root = mkdtemp(pattern);
        m_folder = m_root / "diarization";
        fs::create_directories(m_folder / "bin");
        fs::copy_file(TOVRELIN_REAL_RUNTIME, m_folder / runtime_library_path);
        fs::copy_file(TOVRELIN_REAL_ENGINE, m_folder / engine_library_path);
    }
    ~RealTree() { fs::remove_all(m_root); }

    fs::path const& folder() const { return m_folder; }

    // Both model files, holding random bytes.
    void damaged_models()
    {
        // The fixed seed writes the same 4,096 bytes into both models on every run.
        std::mt19937 random(7);
        for (auto relative : { segmentation_model_path, embedding_model_path }) {
            // The constructor makes only bin, so each model's directory is created here.
            fs::create_directories((m_folder / relative).parent_path());
            std::ofstream out(m_folder / relative, std::ios::binary);
            for (int i = 0; i < 4096; ++i)
                out.put(static_cast<char>(random()));
        }
    }

private:
    fs::path m_root;
    fs::path m_folder;
};

DiarizationLoader loader_of(fs::path folder)
{
    return DiarizationLoader([folder] { return Result<fs::path>(folder); });
}

// The whole of this process's memory map as text, searched below for the loaded library paths.
std::string mapped_objects()
{
    std::ifstream maps("/proc/self/maps");
    return { std::istreambuf_iterator<char>(maps), {} };
}

// One second at 16 kHz of a constant sample of 100.
std::vector<std::int16_t> const second_of_sound(16000, 100);

TEST(RealDiarizationEngine, LoadsFromTheFolderAloneAndRefusesAModelGoneBeforeTheRun)
{
    // With no library search path set, both libraries must be found from the folder itself.
    ASSERT_EQ(std::getenv("LD_LIBRARY_PATH"), nullptr);
    RealTree tree;
    tree.damaged_models();
    auto loader = loader_of(tree.folder());
    auto engine = loader.engine();
    ASSERT_TRUE(engine) << engine.error().debug();
    // Damaged models do not stop the load; create and destroy_result must both be resolved.
    for (auto entry : { reinterpret_cast<void*>(engine.value()->entry_points.create), reinterpret_cast<void*>(engine.value()->entry_points.destroy_result) })
        EXPECT_NE(entry, nullptr);
    std::string maps = mapped_objects();
    // Both libraries are mapped into this process under the paths the loader resolved.
    EXPECT_NE(maps.find(engine.value()->resources.runtime_library.string()), std::string::npos);
    EXPECT_NE(maps.find(engine.value()->resources.engine_library.string()), std::string::npos);

    // The engine checks the files itself and answers null for a missing one.
    fs::remove(tree.folder() / segmentation_model_path);
    auto run = diarize_pcm(loader, second_of_sound, 16000, second_of_sound.size());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), diarization_unavailable("le moteur n’a pas pu charger les modèles"));
}

TEST(RealDiarizationEngine, DamagedModelAbortsOnlyTheChild)
{
    RealTree tree;
    tree.damaged_models();
    auto loader = loader_of(tree.folder());
    // Random model bytes bring the helper down while it loads them; this process carries on and
    // reads that as unavailable.
    auto run = diarize_in_child(loader, TOVRELIN_DIARIZE_HELPER, second_of_sound, 16000, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), diarization_unavailable("le moteur n’a pas pu charger les modèles"));
}

TEST(RealDiarizationEngine, LibrariesWithoutModelsAreUnavailable)
{
    RealTree tree;
    auto loader = loader_of(tree.folder());
    auto engine = loader.engine();
    ASSERT_FALSE(engine);
    // With both models absent, the detail starts with the segmentation model's path and " (".
    EXPECT_EQ(engine.error().detail->substr(0, std::string(segmentation_model_path).size() + 2), std::string(segmentation_model_path) + " (");
}

#ifdef TOVRELIN_TEST_SEGMENTATION_MODEL

// Turns of 3 s, at 150 Hz, 1100 Hz and 150 Hz again, each followed by 1 s of
// silence: 12 s.
std::vector<std::int16_t> three_turns()
{
    std::vector<std::int16_t> turns;
    for (double hz : { 150.0, 1100.0, 150.0 }) {
        for (int i = 0; i < 3 * 16000; ++i) {
            double t = i / 16000.0;
            // A tone at hz plus a partial at 2.7 times hz; weights of 0.3 and 0.1 keep the peak at
            // most 0.4 × 32767 ≈ 13,107.
            turns.push_back(static_cast<std::int16_t>(32767 * (0.3 * std::sin(2 * std::numbers::pi * hz * t) + 0.1 * std::sin(2 * std::numbers::pi * 2.7 * hz * t))));
        }
        turns.insert(turns.end(), 16000, 0);
    }
    return turns;
}

class RealDiarizationRun : public testing::Test {
protected:
    // Copies the generated models into the folder the fixture's loader names; the loader only
    // loads when a test first asks for the engine.
    void SetUp() override
    {
        fs::create_directories((tree.folder() / segmentation_model_path).parent_path());
        fs::create_directories((tree.folder() / embedding_model_path).parent_path());
        fs::copy_file(TOVRELIN_TEST_SEGMENTATION_MODEL, tree.folder() / segmentation_model_path);
        fs::copy_file(TOVRELIN_TEST_EMBEDDING_MODEL, tree.folder() / embedding_model_path);
    }

    // One run with the given record, straight through the entry points.
    std::vector<DiarizedSegment> run_with(EngineConfig const& config)
    {
        // Calls the entry points directly so a test can hand the engine any EngineConfig; it
        // expects the load to have succeeded.
        auto const& entry = loader.engine().value()->entry_points;
        EngineHandle engine = entry.create(&config);
        EXPECT_NE(engine, nullptr);
        if (!engine)
            return {};
        std::vector<float> floats;
        for (auto sample : samples)
            floats.push_back(static_cast<float>(sample) / 32768.0f);
        ResultHandle result = entry.process(engine, floats.data(), static_cast<std::int32_t>(floats.size()));
        std::vector<DiarizedSegment> segments;
        std::int32_t count = entry.segment_count(result);
        // Sorting is asked for only when there are segments; otherwise array stays null and
        // destroy_segments is skipped.
        EngineSegment const* array = count > 0 ? entry.sort_by_start(result) : nullptr;
        for (std::int32_t i = 0; i < count; ++i)
            segments.push_back({ array[i].start, array[i].end, array[i].speaker });
        // Released in the order diarize_pcm keeps: sorted array, then result, then engine.
        if (array)
            entry.destroy_segments(array);
        entry.destroy_result(result);
        entry.destroy(engine);
        return segments;
    }

    RealTree tree;
    DiarizationLoader loader = loader_of(tree.folder());
    std::vector<std::int16_t> samples = three_turns();
};

TEST_F(RealDiarizationRun, FindsTheTurnsInsideTheRecordingInProcessAndThroughTheHelper)
{
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_TRUE(run) << run.error().debug();
    // Three tones give at least three segments, each non-empty and inside the 12 s recording.
    ASSERT_GE(run->size(), 3u);
    for (auto const& segment : *run) {
        EXPECT_GE(segment.start, 0.0);
        EXPECT_LT(segment.start, segment.end);
        EXPECT_LE(segment.end, 12.0);
    }
    // Each tone's start is found within a tenth of a second.
    for (double start : { 0.0, 4.0, 8.0 })
        EXPECT_TRUE(std::ranges::any_of(*run, [&](DiarizedSegment const& segment) { return std::abs(segment.start - start) < 0.1; })) << start;

    // The helper must answer exactly the in-process segments for the same samples.
    auto through_helper = diarize_in_child(loader, TOVRELIN_DIARIZE_HELPER, samples, 16000, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(through_helper) << through_helper.error().debug();
    EXPECT_EQ(*through_helper, *run);
}

TEST_F(RealDiarizationRun, EachConfigurationFieldReachesTheEngine)
{
    std::string segmentation = (tree.folder() / segmentation_model_path).string();
    std::string embedding = (tree.folder() / embedding_model_path).string();
    // Each variant below starts from this base record and changes a single field.
    EngineConfig base_config = engine_config(segmentation.c_str(), embedding.c_str(), "cpu");
    auto base = run_with(base_config);
    ASSERT_GE(base.size(), 3u);
    auto speakers = [](std::vector<DiarizedSegment> const& segments) {
        std::set<std::int32_t> found;
        for (auto const& segment : segments)
            found.insert(segment.speaker);
        return found.size();
    };

    EngineConfig config = base_config;
    config.shortest_speech_seconds = 3.5f; // every turn is shorter
    EXPECT_TRUE(run_with(config).empty());

    config = base_config;
    config.shortest_pause_seconds = 1.5f; // the 1 s pauses no longer separate one speaker's turns
    EXPECT_LT(run_with(config).size(), base.size());

    config = base_config;
    config.clustering.threshold = 1.5f; // everything within one cluster
    EXPECT_EQ(speakers(run_with(config)), 1u);

    config = base_config;
    // Forcing two speakers must give exactly two labels and segments other than the base run's.
    config.clustering.speaker_count = 2;
    auto two = run_with(config);
    EXPECT_EQ(speakers(two), 2u);
    EXPECT_NE(two, base);

    config = base_config;
    config.segmentation.model.window_shift = 0.5f;
    EXPECT_NE(run_with(config), base);
}

#endif

}
}
