// The pinned engine libraries themselves, without models (none can be had
// here): what the load proves, and that a damaged model stays in its child.

#include "meeting_diarization/diarization_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include <stdlib.h>

namespace tovrelin::meeting_diarization {
namespace {

namespace fs = std::filesystem;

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
        std::mt19937 random(7);
        for (auto relative : { segmentation_model_path, embedding_model_path }) {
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

std::string mapped_objects()
{
    std::ifstream maps("/proc/self/maps");
    return { std::istreambuf_iterator<char>(maps), {} };
}

std::vector<std::int16_t> const samples(16000, 100);

TEST(RealDiarizationEngine, LoadsFromTheFolderAloneAndRefusesAModelGoneBeforeTheRun)
{
    ASSERT_EQ(std::getenv("LD_LIBRARY_PATH"), nullptr);
    RealTree tree;
    tree.damaged_models();
    auto loader = loader_of(tree.folder());
    auto engine = loader.engine();
    ASSERT_TRUE(engine) << engine.error().debug();
    for (auto entry : { reinterpret_cast<void*>(engine.value()->entry_points.create), reinterpret_cast<void*>(engine.value()->entry_points.destroy_result) })
        EXPECT_NE(entry, nullptr);
    std::string maps = mapped_objects();
    EXPECT_NE(maps.find(engine.value()->resources.runtime_library.string()), std::string::npos);
    EXPECT_NE(maps.find(engine.value()->resources.engine_library.string()), std::string::npos);

    // The engine checks the files itself and answers null for a missing one.
    fs::remove(tree.folder() / segmentation_model_path);
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), diarization_unavailable("le moteur n’a pas pu charger les modèles"));
}

TEST(RealDiarizationEngine, DamagedModelAbortsOnlyTheChild)
{
    RealTree tree;
    tree.damaged_models();
    auto loader = loader_of(tree.folder());
    auto run = diarize_in_child(loader, TOVRELIN_DIARIZE_HELPER, samples, 16000, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), diarization_unavailable("le moteur n’a pas pu charger les modèles"));
}

TEST(RealDiarizationEngine, LibrariesWithoutModelsAreUnavailable)
{
    RealTree tree;
    auto loader = loader_of(tree.folder());
    auto engine = loader.engine();
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().detail->substr(0, std::string(segmentation_model_path).size() + 2), std::string(segmentation_model_path) + " (");
}

}
}
