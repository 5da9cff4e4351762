/*
 * Runs diarization in the helper process through diarize_in_child, against a scripted engine tree.
 * On success the segments come back sorted. An abort while loading models reads as unavailable,
 * and an abort or a hang while processing reads as failed. A second test checks that a load
 * refusal kept by the loader is answered without the helper path being used.
 */
#include "meeting_diarization/diarization_child.h"
#include "diarization_tree.h"

#include <gtest/gtest.h>

namespace tovrelin::meeting_diarization {
namespace {

std::vector<std::int16_t> const samples { 16384, -32768, 1, 0, 0, 0 };

struct ChildCase {
    char const* name;
    std::vector<std::string> script;
    Result<std::vector<DiarizedSegment>> answer;
};

class DiarizationChild : public testing::TestWithParam<ChildCase> {};

TEST_P(DiarizationChild, AnswersTheEngineOrContainsItsFailure)
{
    auto const& c = GetParam();
    DiarizationTree tree;
    tree.script(c.script);
    auto loader = loader_of(tree.folder());
    // The hanging script gets a one-second deadline so its case ends quickly; the other scripts
    // get a minute.
    auto run = diarize_in_child(loader, TOVRELIN_DIARIZE_HELPER, samples, 16000, std::chrono::steady_clock::now() + std::chrono::seconds(c.script.back() == "process=hang" ? 1 : 60));
    if (c.answer) {
        ASSERT_TRUE(run) << run.error().debug();
        EXPECT_EQ(*run, c.answer.value());
    } else {
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), c.answer.error());
    }
}

// The engine answers the segments out of order, and they come back sorted by start.
INSTANTIATE_TEST_SUITE_P(Table, DiarizationChild, testing::Values(ChildCase { "Segments", { "segments=5,6.5,1;0.5,2.25,0" }, std::vector<DiarizedSegment> { { 0.5, 2.25, 0 }, { 5.0, 6.5, 1 } } }, ChildCase { "EngineError", { "rate=8000" }, diarization_failed("fréquence 16000 Hz au lieu de 8000 Hz") }, ChildCase { "AbortOnTheModels", { "create=abort" }, diarization_unavailable("le moteur n’a pas pu charger les modèles") }, ChildCase { "AbortWhileRunning", { "process=abort" }, diarization_failed("le moteur s’est arrêté anormalement") }, ChildCase { "Wedged", { "process=hang" }, diarization_failed("le moteur ne répond pas") }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(DiarizationChildLoad, RefusesFromTheKeptLoadWithoutStartingTheHelper)
{
    DiarizationTree tree;
    fs::remove(tree.folder() / embedding_model_path);
    auto loader = loader_of(tree.folder());
    // The helper path does not exist, so an answer equal to the loader's kept error shows the
    // refusal came from the load alone.
    auto run = diarize_in_child(loader, "/nonexistent/helper", samples, 16000, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), loader.engine().error());
    // An empty track succeeds with no segments even with a deadline already reached.
    auto empty = diarize_in_child(loader, "/nonexistent/helper", {}, 16000, std::chrono::steady_clock::now());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}
}
