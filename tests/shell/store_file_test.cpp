#include "shell/store_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tovrelin;
using namespace tovrelin::shell;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("tovrelin-store-test-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}

TEST(StorePath, StaysInsideTheDataFolder)
{
    fs::path const data = "/home/u/.local/share/ai.tovrelin.desktop";
    EXPECT_EQ(resolve_store_path(data, "Halvenor/library.json"), data / "Halvenor/library.json");
    EXPECT_EQ(resolve_store_path(data, (data / "Halvenor/library.json").string()), data / "Halvenor/library.json");
    EXPECT_EQ(resolve_store_path(data, "a/../b.json"), data / "b.json");
    for (std::string bad : { "../x.json", "/etc/passwd", "Halvenor/../../x.json", "", ".", "/home/u/.local/share/ai.tovrelin.desktop" })
        EXPECT_FALSE(resolve_store_path(data, bad)) << bad;
}

TEST(StoreRegistry, SavesAtomicallyAndLoadsBack)
{
    TempDir dir;
    StoreRegistry registry(dir.path);
    auto rid = registry.load("Halvenor/library.json", Json::object({ { "library", Json::object({ { "version", 3 } }) } }), false);
    ASSERT_TRUE(rid);
    EXPECT_EQ(registry.load("Halvenor/library.json", Json::object(), false).value(), *rid);
    StoreRegistry::Store* store = registry.get(*rid);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->values["library"]["version"], 3);
    EXPECT_FALSE(fs::exists(dir.path / "Halvenor/library.json")); // defaults are not written by themselves
    store->values["library"] = "é \u2019";
    ASSERT_TRUE(registry.save(*rid));
    for (auto const& entry : fs::directory_iterator(dir.path / "Halvenor"))
        EXPECT_EQ(entry.path().filename(), "library.json"); // no temporary file left
    EXPECT_EQ(fs::status(dir.path / "Halvenor/library.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    StoreRegistry again(dir.path);
    auto reread = again.load((dir.path / "Halvenor/library.json").string(), Json::object(), false);
    ASSERT_TRUE(reread);
    EXPECT_EQ(again.get(*reread)->values["library"], "é \u2019");
}

TEST(StoreRegistry, RefusesDamagedFilesAndPathsOutside)
{
    TempDir dir;
    std::ofstream(dir.path / "bad.json") << "{ not json";
    StoreRegistry registry(dir.path);
    EXPECT_FALSE(registry.load("bad.json", Json::object(), false));
    auto outside = registry.load("../escape.json", Json::object(), false);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "store path outside the application data folder: ../escape.json");
    EXPECT_FALSE(registry.find("never.json"));
    EXPECT_EQ(registry.get(99), nullptr);
}

TEST(StoreRegistry, ASaveThatCannotReplaceTheFileFailsAndLeavesNoTemporary)
{
    TempDir dir;
    StoreRegistry registry(dir.path);
    auto rid = registry.load("s.json", Json::object({ { "a", 1 } }), false);
    ASSERT_TRUE(rid);
    // A folder in the file's place cannot be renamed over, even by root.
    fs::create_directories(dir.path / "s.json" / "inside");
    auto saved = registry.save(*rid);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("rename"), std::string::npos) << saved.error();
    std::size_t entries = 0;
    for (auto const& entry : fs::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}
