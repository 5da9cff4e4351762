/*
 * Checks the reading of the developer context snapshot: a JSON file whose "createdAt" text is
 * parsed into epoch seconds and compared with a given current time to decide whether the snapshot
 * is still fresh. parse_created_at is table-driven against a fixed reference instant.
 * read_developer_context is checked on missing, stale, malformed and non-regular files. The
 * read_developer_context command is then driven through the registry with an injected clock.
 * TempFolder gives each test its own folder and removes it afterwards.
 */
#include "developer_context/developer_context.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::developer_context {

namespace fs = std::filesystem;

namespace {

// 2026-03-05T14:07:09Z
constexpr std::int64_t reference = 1772719629;

struct DateCase {
    char const* name;
    char const* text;
    std::optional<std::int64_t> instant;
};

void PrintTo(DateCase const& c, std::ostream* out) { *out << c.name; }

class CreatedAt : public testing::TestWithParam<DateCase> {};

struct TempFolder {
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tovrelin-devctx-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer that
        // pattern.data() provides.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// Creates missing parent folders and truncates, so a loop can rewrite the same file case after
// case.
void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}

TEST_P(CreatedAt, FollowsTheBridgesDateGrammar)
{
    EXPECT_EQ(parse_created_at(GetParam().text), GetParam().instant);
}

// The fraction is ignored, and zone offsets are subtracted: +01:00 gives reference − 3600 and
// −02:30 gives + 9000. Second 60 lands 51 s after :09. Zone hours are unbounded, and text after a
// complete numeric zone is ignored, whereas text after Z is refused. February 31 rolls past the
// month's end instead of being refused, and the year may be signed. The last argument names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(Grammar, CreatedAt,
    testing::Values(
        DateCase { "utc_letter_z", "2026-03-05T14:07:09Z", reference },
        DateCase { "lower_t_fraction_and_colon_zone", "2026-03-05t14:07:09.123456+01:00", reference - 3600 },
        DateCase { "zone_without_colon", "2026-03-05T14:07:09+0100", reference - 3600 },
        DateCase { "negative_zone", "2026-03-05T14:07:09-02:30", reference + 9000 },
        DateCase { "no_zone_reads_utc", "2026-03-05T14:07:09", reference },
        DateCase { "surrounding_space", "  2026-03-05T14:07:09z\n", reference },
        DateCase { "second_sixty", "2026-03-05T14:07:60Z", reference + 51 },
        DateCase { "zone_hours_unbounded_and_trailer_ignored", "2026-03-05T14:07:09+99:00junk", reference - 99 * 3600 },
        DateCase { "plus_one_digit_field", "2026-03-+5T14:07:09Z", reference },
        DateCase { "day_31_in_february", "2026-02-31T00:00:00Z", 1772496000 },
        DateCase { "signed_year", "-001-01-01T00:00:00Z", -62198755200 },
        DateCase { "space_instead_of_t", "2026-03-05 14:07:09Z", std::nullopt },
        DateCase { "one_digit_month_and_day", "2026-3-5T14:07:09Z", std::nullopt },
        DateCase { "month_13", "2026-13-05T14:07:09Z", std::nullopt },
        DateCase { "hour_24", "2026-03-05T24:07:09Z", std::nullopt },
        DateCase { "minute_60", "2026-03-05T14:60:09Z", std::nullopt },
        DateCase { "day_0", "2026-03-00T14:07:09Z", std::nullopt },
        DateCase { "too_short", "2026-03-05T14:07", std::nullopt },
        DateCase { "text_after_z", "2026-03-05T14:07:09Zx", std::nullopt },
        DateCase { "incomplete_zone", "2026-03-05T14:07:09+01", std::nullopt },
        DateCase { "unknown_zone_letter", "2026-03-05T14:07:09 UTC", std::nullopt },
        DateCase { "empty", "", std::nullopt }),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(DeveloperContext, AnswersTheWholeSnapshotOnlyWithinTheFreshnessWindow)
{
    TempFolder folder;
    fs::path const file = folder.path / "Halvenor" / "DeveloperContext" / "current.json";
    // A missing folder is no context, not an error.
    EXPECT_EQ(read_developer_context(file, reference)->dump(), "null");

    std::string const snapshot = R"({"createdAt":"2026-03-05T14:07:09Z","activeFile":"/src/main.rs","openFiles":["a","b"],"language":"rust"})";
    write(file, snapshot);
    // A snapshot up to 300 s old is fresh and one 301 s old is not. One 600 s in the future still
    // counts as fresh. The two extreme clocks pin the outcome at both ends of int64.
    for (auto const& [now, fresh] : std::vector<std::pair<std::int64_t, bool>> {
             { reference, true }, { reference + 300, true }, { reference + 301, false }, { reference - 600, true },
             { std::numeric_limits<std::int64_t>::min(), true }, { std::numeric_limits<std::int64_t>::max(), false } }) {
        auto answer = read_developer_context(file, now);
        ASSERT_TRUE(answer);
        // Every member passes through untouched, in its order.
        EXPECT_EQ(answer->dump(), fresh ? snapshot : "null") << now;
    }
}

TEST(DeveloperContext, OnlyUnreadableFilesAndNonJsonAreErrors)
{
    TempFolder folder;
    fs::path const file = folder.path / "current.json";
    struct FileCase {
        std::string contents;
        std::string answer; // the JSON answer, or the error code
    };
    // Well-formed JSON without a usable string date is "no context" (null). Malformed JSON,
    // trailing text and a leading byte-order mark are developerContextInvalid errors.
    for (auto const& c : std::vector<FileCase> {
             { "[1,2]", "null" },
             { R"({"activeFile":"x"})", "null" },
             { R"({"createdAt":42})", "null" },
             { R"({"createdAt":"2026-03-05 14:07:09Z"})", "null" },
             { "{", "developerContextInvalid" },
             { R"({"createdAt":"2026-03-05T14:07:09Z"} x)", "developerContextInvalid" },
             { "\xEF\xBB\xBF{\"createdAt\":\"2026-03-05T14:07:09Z\"}", "developerContextInvalid" },
         }) {
        write(file, c.contents);
        auto answer = read_developer_context(file, reference);
        EXPECT_EQ(answer ? answer->dump() : answer.error().code, c.answer) << c.contents;
        if (!answer) {
            EXPECT_EQ(answer.error().message, "Le contexte développeur est invalide.");
        }
    }
    fs::remove(file);
    // A directory in the file's place gives developerContextUnreadable, with the path and the
    // system's reason as detail.
    fs::create_directories(file);
    auto folder_answer = read_developer_context(file, reference);
    ASSERT_FALSE(folder_answer);
    EXPECT_EQ(folder_answer.error().code, "developerContextUnreadable");
    EXPECT_EQ(folder_answer.error().message, "Le contexte développeur est illisible.");
    EXPECT_EQ(folder_answer.error().detail, file.string() + " : Is a directory");

    // A pipe in the file's place answers at once rather than wait for a writer.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto pipe_answer = read_developer_context(file, reference);
    ASSERT_FALSE(pipe_answer);
    EXPECT_EQ(pipe_answer.error().detail, file.string() + " : Not a regular file");
}

TEST(DeveloperContext, TheCommandReadsTheSnapshotWithTheInjectedClock)
{
    TempFolder folder;
    fs::path const file = folder.path / "current.json";
    write(file, R"({"createdAt":"2026-03-05T14:07:09Z"})");
    CommandRegistry registry;
    std::int64_t now = reference + 10;
    // The clock captures `now` by reference, so changing `now` between calls moves the injected
    // time without building a new feature.
    DeveloperContextFeature feature(registry, file, [&] { return now; });
    HalvenorState state;
    test::RecordingApp app;
    CommandSpec const* spec = find_command("read_developer_context");
    // The body is looked up in the registry and called directly with decoded empty arguments,
    // without going through a dispatcher.
    auto arguments = decode_arguments(*spec, Payload(Json::object()), registry.record_readers());
    ASSERT_TRUE(arguments);
    CommandContext context { *arguments, state, app, "main" };
    EXPECT_EQ(registry.body(*spec)(context)->json.dump(), R"({"createdAt":"2026-03-05T14:07:09Z"})");
    // 301 s after creation the same command answers null.
    now = reference + 301;
    EXPECT_EQ(registry.body(*spec)(context)->json.dump(), "null");
}

}
