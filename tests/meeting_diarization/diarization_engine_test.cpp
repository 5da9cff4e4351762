/*
 * Drives DiarizationLoader and diarize_pcm against an engine library scripted by its segmentation
 * model file, which records every call. Load refusals must carry one fixed code and message, stay
 * kept after the folder is repaired, and ask for the folder only once. Runs are checked for the
 * configuration and scaled samples the engine receives, the release order of engine objects on
 * every exit, and a loaded engine left usable after a failure. Empty and over-long tracks are
 * answered before any load.
 */
#include "meeting_diarization/diarization_engine.h"
#include "diarization_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace tovrelin::meeting_diarization {
namespace {

namespace fs = std::filesystem;

// Scaled by 1/32768, these reach the engine as 0.5, −1, about 3.05e−05 and 0, as the process
// record shows.
std::vector<std::int16_t> const samples { 16384, -32768, 1, 0, 0, 0 };

// damage breaks a fresh tree. detail_prefix gives the expected detail, compared whole when
// whole_detail is set and otherwise only as a prefix.
struct RefusalCase {
    char const* name;
    std::function<void(DiarizationTree&)> damage;
    std::function<std::string(DiarizationTree const&)> detail_prefix;
    bool whole_detail;
};

class DiarizationLoadRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DiarizationLoadRefusal, IsKeptAndAnsweredAsTheSameErrorEveryTime)
{
    auto const& c = GetParam();
    DiarizationTree tree;
    c.damage(tree);
    int folder_asked = 0;
    // The counter proves the folder is asked for on the first load only.
    DiarizationLoader loader([&] { ++folder_asked; return Result<fs::path>(tree.folder()); });

    auto first = loader.engine();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().code, "meetingDiarizationUnavailable");
    EXPECT_EQ(first.error().message, "L’identification des intervenants est indisponible : ses fichiers ou son moteur local sont absents.");
    ASSERT_TRUE(first.error().detail);
    std::string expected = c.detail_prefix(tree);
    if (c.whole_detail)
        EXPECT_EQ(*first.error().detail, expected);
    else
        EXPECT_EQ(first.error().detail->substr(0, expected.size()), expected) << *first.error().detail;

    // Repairing the tree changes nothing until the process restarts.
    fs::remove_all(tree.folder());
    // A fresh tree renamed onto the old path makes the folder valid again, yet the run still
    // answers the first error.
    DiarizationTree repaired;
    fs::rename(repaired.folder(), tree.folder());
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), first.error());
    EXPECT_FALSE(loader.engine());
    EXPECT_EQ(folder_asked, 1);
}

// A missing folder or model, and a file that is not a library, are named by path followed by " (".
// A model linked outside the folder or replaced by a directory, and an engine missing one symbol,
// get exact details.
INSTANTIATE_TEST_SUITE_P(Table, DiarizationLoadRefusal, testing::Values(RefusalCase { "MissingFolder", [](DiarizationTree& tree) { fs::remove_all(tree.folder()); }, [](DiarizationTree const& tree) { return tree.folder().string() + " ("; }, false }, RefusalCase { "MissingEmbeddingModel", [](DiarizationTree& tree) { fs::remove(tree.folder() / embedding_model_path); }, [](DiarizationTree const&) { return std::string(embedding_model_path) + " ("; }, false }, RefusalCase { "SegmentationLinkedOutside", [](DiarizationTree& tree) {
            fs::remove(tree.folder() / segmentation_model_path);
            std::ofstream(tree.root() / "outside.onnx") << "x";
            fs::create_symlink(tree.root() / "outside.onnx", tree.folder() / segmentation_model_path); }, [](DiarizationTree const&) { return std::string(segmentation_model_path) + " hors du dossier attendu"; }, true }, RefusalCase { "DirectoryInPlaceOfTheModel", [](DiarizationTree& tree) {
            fs::remove(tree.folder() / segmentation_model_path);
            fs::create_directory(tree.folder() / segmentation_model_path); }, [](DiarizationTree const&) { return std::string(segmentation_model_path) + " hors du dossier attendu"; }, true }, RefusalCase { "EngineWithoutDestroyResult", [](DiarizationTree& tree) { fs::copy_file(TOVRELIN_STANDIN_ENGINE_WITHOUT_DESTROY_RESULT, tree.folder() / engine_library_path, fs::copy_options::overwrite_existing); }, [](DiarizationTree const&) { return std::string("symbole absent : SherpaOnnxOfflineSpeakerDiarizationDestroyResult"); }, true }, RefusalCase { "EngineLibraryNotALibrary", [](DiarizationTree& tree) { std::ofstream(tree.folder() / engine_library_path, std::ios::trunc) << "not a library"; }, [](DiarizationTree const& tree) { return fs::canonical(tree.folder() / engine_library_path).string() + " ("; }, false }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(DiarizationRun, EmptyTrackAnswersNothingWithoutLoading)
{
    int folder_asked = 0;
    DiarizationLoader loader([&] { ++folder_asked; return Result<fs::path>(fs::path("/nonexistent/diarization")); });
    auto run = diarize_pcm(loader, {}, 16000, 0);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->empty());
    // Over the count limit: refused before the engine is loaded too.
    auto too_long = diarize_pcm(loader, samples, 16000, 2'147'483'648ull);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), diarization_failed("enregistrement trop long"));
    EXPECT_EQ(folder_asked, 0);
}

TEST(DiarizationRun, HandsTheEngineItsConfigurationAndScaledSamplesAndReleasesInOrder)
{
    DiarizationTree tree;
    // Segments are scripted out of start order; the run answers them sorted by start.
    tree.script({ "segments=5,6.5,1;0.5,2,0;3,4,0" });
    auto loader = loader_of(tree.folder());
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_TRUE(run) << run.error().debug();
    EXPECT_EQ(*run, (std::vector<DiarizedSegment> { { 0.5, 2.0, 0 }, { 3.0, 4.0, 0 }, { 5.0, 6.5, 1 } }));

    auto canonical = fs::canonical(tree.folder());
    auto lines = tree.recorded();
    ASSERT_EQ(lines.size(), 6u);
    // Both model paths arrive in canonical form. Floats are printed to nine significant digits, so
    // 0.1f shows as 0.100000001.
    EXPECT_EQ(lines[0], "create segmentation=" + (canonical / segmentation_model_path).string() + " f8=0.100000001 i16=1 i20=0 p24=cpu embedding=" + (canonical / embedding_model_path).string() + " i40=1 i44=0 p48=cpu same_provider=1 i56=-1 f60=0.5 i64=0 f68=0.300000012 f72=0.5");
    EXPECT_EQ(lines[1], "process count=6 first=0.5,-1,3.05175781e-05,0");
    // The sorted array is released before the result it came from, and the result before the
    // engine.
    EXPECT_EQ(tree.calls(), (std::vector<std::string> { "create", "process", "sort", "destroy_segments", "destroy_result", "destroy" }));
}

struct RunCase {
    char const* name;
    std::vector<std::string> script;
    std::optional<AppError> error;
    std::vector<std::string> calls;
};

class DiarizationRunOutcome : public testing::TestWithParam<RunCase> {};

TEST_P(DiarizationRunOutcome, ReleasesWhatItMadeOnEveryWayOut)
{
    auto const& c = GetParam();
    DiarizationTree tree;
    tree.script(c.script);
    auto loader = loader_of(tree.folder());
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    if (c.error) {
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), *c.error);
    } else {
        ASSERT_TRUE(run) << run.error().debug();
        EXPECT_TRUE(run->empty());
    }
    EXPECT_EQ(tree.calls(), c.calls);
    // A failed run leaves the engine loaded for the next one.
    tree.script({ "segments=1,2,0" });
    auto next = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_TRUE(next) << next.error().debug();
    EXPECT_EQ(next->size(), 1u);
}

// Each exit releases only what was made. A null create leaves nothing to destroy, and a wrong or
// zero rate stops before process. A null result skips destroy_result, a null sorted array skips
// destroy_segments, and zero segments skip sorting.
INSTANTIATE_TEST_SUITE_P(Table, DiarizationRunOutcome, testing::Values(RunCase { "CreateRefused", { "create=null" }, diarization_unavailable("le moteur n’a pas pu charger les modèles"), { "create" } }, RunCase { "OtherRate", { "rate=8000" }, diarization_failed("fréquence 16000 Hz au lieu de 8000 Hz"), { "create", "destroy" } }, RunCase { "NoRate", { "rate=0" }, diarization_failed("fréquence 16000 Hz au lieu de 0 Hz"), { "create", "destroy" } }, RunCase { "NoResult", { "process=null" }, diarization_failed("le moteur n’a rendu aucun résultat"), { "create", "process", "destroy" } }, RunCase { "NoSegmentArray", { "segments=1,2,0", "sort=null" }, diarization_failed("segments absents"), { "create", "process", "sort", "destroy_result", "destroy" } }, RunCase { "ZeroSegments", {}, std::nullopt, { "create", "process", "destroy_result", "destroy" } }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(DiarizationRun, RefusesAModelPathThatIsNotUtf8)
{
    // The lone \xe9 byte makes the folder name, and with it both model paths, invalid UTF-8.
    DiarizationTree tree("diarization-\xe9");
    auto loader = loader_of(tree.folder());
    // Loading still succeeds; the run refuses the path before the engine records any call.
    ASSERT_TRUE(loader.engine()) << loader.engine().error().debug();
    auto run = diarize_pcm(loader, samples, 16000, samples.size());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), diarization_unavailable("chemin de ressource non UTF-8"));
    EXPECT_TRUE(tree.recorded().empty());
}

// The mode the end-to-end meeting relies on: two voices told apart by pitch,
// each turn whole across the short pause between its words.
TEST(StandinEngine, EnergyModeSplitsSpeechByPitchBand)
{
    DiarizationTree tree;
    tree.script({ "mode=energy" });
    std::vector<std::int16_t> turns;
    // Appends count samples of a sine of amplitude 8000 at hz; at 16 kHz, 8000 samples last 0.5 s.
    auto voice = [&](double hz, int count) {
        for (int i = 0; i < count; ++i)
            turns.push_back(static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * hz * i / 16000.0)));
    };
    // 110 Hz for 0.5 s, a 0.25 s pause, then 110 Hz for 0.5 s again make one turn from 0 to 1.25
    // s. After 0.5 s of silence, 220 Hz for 1 s runs from 1.75 to 2.75 s as speaker 1.
    voice(110.0, 8000);
    turns.insert(turns.end(), 4000, 0);
    voice(110.0, 8000);
    turns.insert(turns.end(), 8000, 0);
    voice(220.0, 16000);
    turns.insert(turns.end(), 8000, 0);
    auto loader = loader_of(tree.folder());
    auto run = diarize_pcm(loader, turns, 16000, turns.size());
    ASSERT_TRUE(run) << run.error().debug();
    EXPECT_EQ(*run, (std::vector<DiarizedSegment> { { 0.0, 1.25, 0 }, { 1.75, 2.75, 1 } }));
}

}
}
