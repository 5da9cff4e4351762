/*
 * Tests the store files kept in the application data folder. resolve_store_path keeps a requested
 * path inside that folder. StoreRegistry loads a file, or its defaults, under an id, and saves it
 * by writing a temporary and replacing the file. StoreValues keeps each top-level value's text as
 * read until it is changed. Loads and saves refuse paths that leave the folder, and files reached
 * through links, pipes or devices. The fast reader is checked against strict::parse_json on the
 * same texts, and the exact bytes of a save are compared.
 */
#include "shell/store_file.h"

#include "shell/call_reader.h"
#include "strict/json_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::shell;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("tovrelin-store-test-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Created at once, because the registry writes into it; removed with everything in it at the
    // end.
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}

TEST(StorePath, StaysInsideTheDataFolder)
{
    fs::path const data = "/home/u/.local/share/ai.tovrelin.desktop";
    // A relative path is joined to the folder, an absolute path inside it is kept, and .. parts
    // are resolved before the check, so a/../b.json stays inside.
    EXPECT_EQ(resolve_store_path(data, "Halvenor/library.json"), data / "Halvenor/library.json");
    EXPECT_EQ(resolve_store_path(data, (data / "Halvenor/library.json").string()), data / "Halvenor/library.json");
    EXPECT_EQ(resolve_store_path(data, "a/../b.json"), data / "b.json");
    // Refused: anything resolving above the folder, an absolute path elsewhere, the empty path,
    // ".", and the data folder itself.
    for (std::string bad : { "../x.json", "/etc/passwd", "Halvenor/../../x.json", "", ".", "/home/u/.local/share/ai.tovrelin.desktop" })
        EXPECT_FALSE(resolve_store_path(data, bad)) << bad;
}

TEST(StoreRegistry, SavesAtomicallyAndLoadsBack)
{
    TempDir dir;
    StoreRegistry registry(dir.path);
    // With no file on disk, the load gives the defaults under a new id.
    auto rid = registry.load("Halvenor/library.json", Json::object({ { "library", Json::object({ { "version", 3 } }) } }), false);
    ASSERT_TRUE(rid);
    // A second load of the same path returns the id already handed out.
    EXPECT_EQ(registry.load("Halvenor/library.json", Json::object(), false).value(), *rid);
    StoreRegistry::Store* store = registry.get(*rid);
    ASSERT_NE(store, nullptr);
    // values.text returns a member's JSON text, so it is parsed again to reach version.
    EXPECT_EQ(Json::parse(*store->values.text("library"))["version"], 3);
    EXPECT_FALSE(fs::exists(dir.path / "Halvenor/library.json")); // defaults are not written by themselves
    // Non-ASCII text must come back unchanged after a save and a fresh load.
    store->values.set("library", "é \u2019");
    ASSERT_TRUE(registry.save(*rid));
    for (auto const& entry : fs::directory_iterator(dir.path / "Halvenor"))
        EXPECT_EQ(entry.path().filename(), "library.json"); // no temporary file left
    // The saved file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(dir.path / "Halvenor/library.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    StoreRegistry again(dir.path);
    // A fresh registry loads by absolute path, which is accepted because it lies inside the
    // folder.
    auto reread = again.load((dir.path / "Halvenor/library.json").string(), Json::object(), false);
    ASSERT_TRUE(reread);
    EXPECT_EQ(Json::parse(*again.get(*reread)->values.text("library")), "é \u2019");
}

TEST(StoreRegistry, RefusesDamagedFilesAndPathsOutside)
{
    TempDir dir;
    std::ofstream(dir.path / "bad.json") << "{ not json";
    StoreRegistry registry(dir.path);
    // Damaged JSON gives an error rather than falling back to the defaults.
    EXPECT_FALSE(registry.load("bad.json", Json::object(), false));
    auto outside = registry.load("../escape.json", Json::object(), false);
    ASSERT_FALSE(outside);
    // The message quotes the path as given, not as resolved.
    EXPECT_EQ(outside.error(), "store path outside the application data folder: ../escape.json");
    EXPECT_FALSE(registry.find("never.json"));
    // An id that was never handed out gives nullptr.
    EXPECT_EQ(registry.get(99), nullptr);
}

TEST(StoreRegistry, ASaveThatCannotReplaceTheFileFailsAndLeavesNoTemporary)
{
    TempDir dir;
    StoreRegistry registry(dir.path);
    auto rid = registry.load("s.json", Json::object({ { "a", 1 } }), false);
    ASSERT_TRUE(rid);
    // A folder in the file's place is refused before anything is written.
    fs::create_directories(dir.path / "s.json" / "inside");
    auto saved = registry.save(*rid);
    ASSERT_FALSE(saved);
    // The error names the path and says why it was refused.
    EXPECT_NE(saved.error().find("s.json is not a regular file"), std::string::npos) << saved.error();
    std::size_t entries = 0;
    for (auto const& entry : fs::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    // Only the s.json folder remains, so no temporary file was left beside it.
    EXPECT_EQ(entries, 1u);
}

namespace {

// What sits at Halvenor/library.json inside the data folder (or on the way
// to it) while the real file lies outside.
struct PlantedStore {
    char const* name;
    // Builds the obstacle from one run's data and outside folders.
    std::function<void(fs::path const& data, fs::path const& outside)> plant;
};

void PrintTo(PlantedStore const& value, std::ostream* out)
{
    *out << value.name;
}

class StoreThroughPlanted : public testing::TestWithParam<PlantedStore> {};

TEST_P(StoreThroughPlanted, IsRefusedAndLeavesWhatLiesOutside)
{
    TempDir dir;
    fs::path const data = dir.path / "data";
    fs::path const outside = dir.path / "outside";
    fs::create_directories(data);
    fs::create_directories(outside);
    std::ofstream(outside / "library.json") << R"({"library":"outside"})";
    GetParam().plant(data, outside);

    StoreRegistry registry(data);
    auto loaded = registry.load("Halvenor/library.json", Json::object(), false);
    ASSERT_FALSE(loaded) << "loaded through " << GetParam().name;
    // The refusal names the path inside the data folder, not the target outside.
    EXPECT_NE(loaded.error().find("cannot read " + (data / "Halvenor/library.json").string()), std::string::npos) << loaded.error();

    // A store opened before the plant cannot be saved through it either.
    StoreRegistry earlier(dir.path / "data");
    fs::path const other = data / "Other";
    fs::create_directories(other);
    auto rid = earlier.load("Other/s.json", Json::object({ { "a", 1 } }), false);
    ASSERT_TRUE(rid);
    // Pointing the loaded store at the planted path checks that save refuses it at write time, not
    // only at load.
    earlier.get(*rid)->path = data / "Halvenor/library.json";
    EXPECT_FALSE(earlier.save(*rid));
    std::ifstream in(outside / "library.json");
    // The outside file still holds its original text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"library":"outside"})");
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreThroughPlanted, testing::Values(PlantedStore { "file_link", [](fs::path const& data, fs::path const& outside) {
        fs::create_directories(data / "Halvenor");
        // The plants are a link to the outside file, a link in place of the Halvenor folder, a
        // named pipe, and a character device. Where mknod is not permitted, the device case plants
        // a pipe instead.
        fs::create_symlink(outside / "library.json", data / "Halvenor/library.json"); } }, PlantedStore { "folder_link", [](fs::path const& data, fs::path const& outside) { fs::create_directory_symlink(outside, data / "Halvenor"); } }, PlantedStore { "fifo", [](fs::path const& data, fs::path const&) {
        fs::create_directories(data / "Halvenor");
        ASSERT_EQ(::mkfifo((data / "Halvenor/library.json").c_str(), 0600), 0); } }, PlantedStore { "device", [](fs::path const& data, fs::path const&) {
        fs::create_directories(data / "Halvenor");
        if (::mknod((data / "Halvenor/library.json").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            ASSERT_EQ(::mkfifo((data / "Halvenor/library.json").c_str(), 0600), 0);
        } } }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST(StoreRegistry, ReadsAHundredThousandKeysInTheirOrder)
{
    TempDir dir;
    std::string text = "{\"library\":{";
    for (int i = 0; i < 100000; ++i)
        text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}}";
    std::ofstream(dir.path / "big.json") << text;
    StoreRegistry registry(dir.path);
    auto rid = registry.load("big.json", Json::object(), false);
    ASSERT_TRUE(rid) << rid.error();
    Json const library = strict::parse_json(*registry.get(*rid)->values.text("library")).value();
    ASSERT_EQ(library.size(), 100000u);
    // The first and last keys must be the file's first and last.
    EXPECT_EQ(library.begin().key(), "0");
    EXPECT_EQ((--library.end()).key(), "99999");
}

struct StoreText {
    char const* name;
    std::string_view text;
};

void PrintTo(StoreText const& value, std::ostream* out)
{
    *out << value.name;
}

class StoreValuesRead : public testing::TestWithParam<StoreText> {};

// The values handed out as text read as the strict reader reads the whole
// file, and the same files are refused.
TEST_P(StoreValuesRead, AgreesWithTheStrictReader)
{
    std::string_view const text = GetParam().text;
    // The strict reader is given the same nesting limit and last-wins rule for repeated keys, so
    // both must accept or refuse the same texts.
    auto whole = strict::parse_json(text, max_call_nesting, strict::RepeatedKeys::KeepLast);
    auto values = StoreValues::read(text);
    // StoreValues reads only objects, so a valid non-object must be refused as well.
    bool const expected = whole && whole->is_object();
    ASSERT_EQ(bool(values), expected) << (values ? "" : values.error());
    if (!expected)
        return;
    ASSERT_EQ(values->size(), whole->size());
    // keys_text is compared as parsed JSON, so spacing does not matter.
    EXPECT_EQ(Json::parse(values->keys_text()), Json::parse(StoreValues(*whole).keys_text()));
    for (auto it = whole->begin(); it != whole->end(); ++it) {
        std::optional<std::string_view> member = values->text(it.key());
        ASSERT_TRUE(member) << it.key();
        // Each member's text, parsed alone, must equal the value from the whole parse, including
        // where a repeated key kept its last value.
        EXPECT_EQ(strict::parse_json(*member, max_call_nesting, strict::RepeatedKeys::KeepLast).value(), it.value()) << it.key();
    }
    EXPECT_EQ(Json::parse(values->file_text()), *whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreValuesRead,
    testing::Values(StoreText { "empty_object", " {} " }, StoreText { "every_kind", R"({"s":"a:b, c","n":-1.5e3,"u":18446744073709551616,"t":true,"f":false,"z":null,"o":{},"a":[]})" },
        StoreText { "spaced", "{ \"a\" \t:\r\n [ 1 , { \"b\" : \"}\" } ] ,\n\"c\":\"\\\"\" }" }, StoreText { "repeated_outer_key", R"({"a":1,"b":2,"a":{"x":3}})" },
        StoreText { "repeated_inner_key", R"({"a":{"x":1,"x":2}})" }, StoreText { "array", "[1]" }, StoreText { "scalar", "3" }, StoreText { "trailing_text", "{} x" },
        StoreText { "unclosed", R"({"a":[1})" }, StoreText { "invalid_utf8", "{\"a\":\"\xc3\x28\"}" }, StoreText { "byte_order_mark", "\xef\xbb\xbf{}" },
        StoreText { "too_deep", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}" }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

// A save writes what the library would write for the whole object, and a
// value the page did not change keeps its text as read, byte for byte.
TEST(StoreRegistry, SavesUnchangedValuesAsReadAndChangedOnesIndented)
{
    TempDir dir;
    std::ofstream(dir.path / "m.json") << R"({"kept":{"n":1.50,"e":"\u00e9"},"changed":1,"gone":2})";
    StoreRegistry registry(dir.path);
    auto rid = registry.load("m.json", Json::object(), false);
    ASSERT_TRUE(rid) << rid.error();
    StoreRegistry::Store* store = registry.get(*rid);
    store->values.set("changed", Json::object({ { "list", Json::array({ 1, "a\nb" }) }, { "empty", Json::array() } }));
    store->values.set("added", Json::object({ { "x", Json::object({ { "y", nullptr } }) } }));
    // erase reports whether the key was there, so a second erase returns false.
    EXPECT_TRUE(store->values.erase("gone"));
    EXPECT_FALSE(store->values.erase("gone"));
    ASSERT_TRUE(registry.save(*rid));

    std::ifstream in(dir.path / "m.json");
    std::string const written(std::istreambuf_iterator<char>(in), {});
    Json const expected = Json::parse(R"({"kept":{"n":1.50,"e":"\u00e9"},"changed":{"list":[1,"a\nb"],"empty":[]},"added":{"x":{"y":null}}})");
    // The expected file is the library's two-space dump of the final object, with kept's text
    // spliced back as it was read.
    std::string library = expected.dump(2);
    std::string const reserialised = "{\n    \"n\": 1.5,\n    \"e\": \"é\"\n  }";
    library.replace(library.find(reserialised), reserialised.size(), R"({"n":1.50,"e":"\u00e9"})");
    EXPECT_EQ(written, library);
    // entries_text lists [key, text] pairs in order. kept appears as read, changed and added
    // appear as dumped inside the file, and gone is absent.
    EXPECT_EQ(store->values.entries_text(), R"([["kept",{"n":1.50,"e":"\u00e9"}],["changed",{
    "list": [
      1,
      "a\nb"
    ],
    "empty": []
  }],["added",{
    "x": {
      "y": null
    }
  }]])");
}

}
