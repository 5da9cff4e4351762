/*
 * Checks the purge of the store's library copies at two levels: the name test that decides what
 * counts as a copy, and the whole purge_store_copies command run through a real dispatcher. Each
 * fixture test gets a fresh random folder under the system temp directory, fills it with regular
 * files, a symbolic link and a directory, calls the command and compares the reply's JSON with
 * what is left on disk. The fixture blocks on a condition variable until the responder fires,
 * because the reply can come back on another thread.
 */
#include "store_copies/store_copies_feature.h"

#include "app/dispatcher.h"
#include "store_copies/store_copies.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>

namespace tovrelin::store_copies {
namespace {

namespace fs = std::filesystem;

TEST(LibraryCopyNames, MatchOnlyTheTwoPatterns)
{
    // Both accepted names end in a six-field stamp of two-digit numbers (four for the year) joined
    // by hyphens, then a lower-case .json.
    for (char const* name : { "tovrelin-avant-restauration-2026-03-05-14-07-09.json", "library-illisible-2026-03-05-14-07-09.json" })
        EXPECT_TRUE(is_library_copy_name(name)) << name;
    // Each rejected name breaks the pattern in one way: no stamp, a one-digit field, a trailing
    // suffix, an upper-case extension, a leading prefix, a letter among the digits, underscores,
    // an extra counter, or a path component.
    for (char const* name : { "library.json", "library-illisible-.json", "library-illisible-2026-03-05-14-07-9.json", "library-illisible-2026-03-05-14-07-09.json.bak",
             "library-illisible-2026-03-05-14-07-09.JSON", "x-library-illisible-2026-03-05-14-07-09.json", "library-illisible-2026-03-05-14-07-0a.json",
             "tovrelin-avant-restauration-2026_03_05_14_07_09.json", "tovrelin-avant-restauration-2026-03-05-14-07-09-1.json", "../library-illisible-2026-03-05-14-07-09.json" })
        EXPECT_FALSE(is_library_copy_name(name)) << name;
}

// Drops every event, because these tests judge the command only by its reply and by the disk.
class NullApp final : public AppHandle {
public:
    void emit(std::string_view, Json const&) override {}
};

class StoreFolder : public ::testing::Test {
protected:
    StoreFolder()
    {
        std::random_device random;
        // A random suffix keeps separate or leftover runs from sharing a folder.
        m_root = fs::temp_directory_path() / ("tovrelin-store-copies-" + std::to_string(random()));
        fs::create_directories(m_root / "data" / "Halvenor");
        // The sibling folder outside the store holds the target of the copy-named link, so the
        // test can check that the target survives.
        fs::create_directories(m_root / "outside");
    }
    ~StoreFolder() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path store() const { return m_root / "data" / "Halvenor"; }
    static void write(fs::path const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

    // The command through the dispatcher and the blocking pool, as the page calls it.
    Reply call(fs::path const& store_dir)
    {
        HalvenorState state;
        NullApp app;
        Runtime runtime;
        CommandRegistry registry;
        // Only the data root and the store folder under test are filled in; the other paths stay
        // empty.
        FeatureEnvironment environment { AppPaths { m_root / "data", store_dir, {}, {}, {}, {} }, state, app, runtime };
        StoreCopiesFeature feature(environment, registry);
        CommandDispatcher dispatcher { registry, state, app, runtime };
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Reply> reply;
        // The responder stores the reply and notifies while holding the mutex. The predicate wait
        // below therefore also catches a reply that arrived before the wait began.
        dispatcher.dispatch(CommandCall { "purge_store_copies", Payload(Json::object()), "main", std::make_shared<Responder>([&](Reply r) {
                                             std::lock_guard lock(mutex);
                                             reply = std::move(r);
                                             answered.notify_all();
                                         }) });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return reply.has_value(); });
        return *reply;
    }

    fs::path m_root;
};

TEST_F(StoreFolder, DeletesTheCopiesAndNothingElse)
{
    write(store() / "library.json", "{}");
    write(store() / "tovrelin-avant-restauration-2026-03-05-14-07-09.json", "{\"history\":[]}");
    write(store() / "library-illisible-2026-03-05-14-07-09.json", "{");
    write(store() / "library-illisible-2026-03-05-14-07-09.json.bak", "{");
    // A link named like a copy is neither followed nor taken for one.
    write(m_root / "outside" / "precious.json", "keep");
    fs::create_symlink(m_root / "outside" / "precious.json", store() / "library-illisible-2026-01-01-00-00-00.json");
    // A directory carrying a copy's name must be left alone too.
    fs::create_directories(store() / "tovrelin-avant-restauration-2026-01-01-00-00-00.json");

    Reply reply = call(store());
    ASSERT_TRUE(reply.ok) << reply.json;
    Json kept = Json::parse(reply.json);
    // Sorting removes any dependence on the order in which the folder was listed.
    std::sort(kept.begin(), kept.end());
    // The reply lists the copy-named entries that stayed in place: the link and the directory. The
    // two real copies were deleted and are not listed.
    EXPECT_EQ(kept.dump(), R"(["library-illisible-2026-01-01-00-00-00.json","tovrelin-avant-restauration-2026-01-01-00-00-00.json"])");
    EXPECT_FALSE(fs::exists(store() / "tovrelin-avant-restauration-2026-03-05-14-07-09.json"));
    EXPECT_FALSE(fs::exists(store() / "library-illisible-2026-03-05-14-07-09.json"));
    EXPECT_TRUE(fs::exists(store() / "library.json"));
    EXPECT_TRUE(fs::exists(store() / "library-illisible-2026-03-05-14-07-09.json.bak"));
    EXPECT_TRUE(fs::is_symlink(store() / "library-illisible-2026-01-01-00-00-00.json"));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "precious.json"));
}

TEST_F(StoreFolder, AMissingFolderHoldsNothingAndAFileInItsPlaceIsAnError)
{
    // A store folder that does not exist is a success with an empty list.
    Reply missing = call(m_root / "data" / "absent");
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.json, "[]");
    write(m_root / "data" / "file", "");
    // A regular file where the folder should be is refused, and the error carries the purge-failed
    // code.
    Reply refused = call(m_root / "data" / "file");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("storeCopiesPurgeFailed"), std::string::npos) << refused.json;
}

}
}
