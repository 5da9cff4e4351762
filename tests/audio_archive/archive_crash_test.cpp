// Kills a process at random points while it stages, commits, exports and
// saves recordings, then checks that every recording is whole at its old or
// its new name and that the next start removes what the kill left.
#include "audio/wav.h"
#include "audio_archive/archive_files.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/dictation_archive.h"
#include "platform/safe_files.h"

#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::audio_archive;
using namespace tovrelin::audio_archive::testing_support;

namespace {

// Keyed by "M/", "D/" or "O/" (meeting archive, dictation archive, export
// folder) and the file name; the value is the whole content.
using Disk = std::map<std::string, std::string>;

// Step kinds by index % 7: 0 saves a dictation, 1 exports a meeting, 2 and 4 stage it, 3 rolls
// back, 5 commits and 6 writes a new recording.
constexpr int steps_per_cycle = 7;
constexpr int meeting_count = 4;
// Journal records: a step's index when it begins, the index with end_bit set when it ends, and
// failed_record when it fails.
constexpr std::uint32_t failed_record = 0xFFFFFFFFu;
constexpr std::uint32_t end_bit = 0x80000000u;

std::string meeting_content(int meeting, int generation)
{
    std::string bytes(96 * 1024, '\0');
    // Content is fixed by meeting and generation, so the expected disk can be rebuilt in the
    // parent without reading the child's files.
    std::uint64_t state = std::uint64_t(meeting) * 1'000'003u + std::uint64_t(generation) * 7919u + 1;
    for (auto& byte : bytes) {
        // A 64-bit linear congruential step; each byte takes the top 8 bits of the state.
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = char(state >> 56);
    }
    return bytes;
}

std::vector<std::int16_t> dictation_samples(int cycle)
{
    std::vector<std::int16_t> samples(32'000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i * 31 + std::size_t(cycle) * 977) % 65'536 - 32'768);
    return samples;
}

std::string wav_text(std::vector<std::int16_t> const& samples)
{
    auto bytes = audio::encode_wav_pcm16(samples).value();
    return std::string(bytes.begin(), bytes.end());
}

std::string meeting_name(int j) { return "m" + std::to_string(j) + ".wav"; }

struct Step {
    int cycle;
    int kind;
    int meeting;
};

// Index 10, for example, is cycle 1, kind 3, meeting 1.
Step step_at(std::uint32_t index)
{
    int const cycle = int(index / steps_per_cycle);
    return Step { cycle, int(index % steps_per_cycle), cycle % meeting_count };
}

// What the step does to the disk when it completes.
void apply(Step step, Disk& disk)
{
    std::string const m = "M/" + meeting_name(step.meeting);
    std::string const staged = "M/.pending-" + meeting_name(step.meeting);
    switch (step.kind) {
    case 0:
        // Dictation saves rotate among three names, so later cycles overwrite earlier files.
        disk["D/d" + std::to_string(step.cycle % 3) + ".wav"] = wav_text(dictation_samples(step.cycle));
        break;
    case 1:
        disk["O/e" + std::to_string(step.meeting % 2) + ".wav"] = disk.at(m);
        break;
    case 2:
    case 4:
        disk[staged] = disk.at(m);
        disk.erase(m);
        break;
    case 3:
        disk[m] = disk.at(staged);
        disk.erase(staged);
        break;
    case 5:
        disk.erase(staged);
        break;
    case 6:
        disk[m] = meeting_content(step.meeting, step.cycle + 1);
        break;
    }
}

struct Places {
    fs::path meetings, dictations, exports;
};

// Performs the real operation for the step, reporting failure through Result so the child can
// record it.
Result<void> run(Step step, Places const& at)
{
    std::string const m = meeting_name(step.meeting);
    switch (step.kind) {
    case 0: {
        auto saved = save_dictation_wav(at.dictations, "d" + std::to_string(step.cycle % 3), dictation_samples(step.cycle));
        if (!saved)
            return saved.error();
        return {};
    }
    case 1:
        return export_audio_file(at.meetings, m, at.exports / ("e" + std::to_string(step.meeting % 2) + ".wav"));
    case 2:
    case 4:
        return stage_audio_file(at.meetings, m);
    case 3:
        return rollback_staged_audio(at.meetings, m);
    case 5:
        return commit_staged_audio(at.meetings, m);
    default: {
        // What the meeting stop does with a finished recording.
        std::string const content = meeting_content(step.meeting, step.cycle + 1);
        auto written = platform::replace_file_contents(at.meetings / m, std::span(reinterpret_cast<std::uint8_t const*>(content.data()), content.size()));
        if (!written)
            return app_error_with_detail("write", "write failed", written.error().text);
        return {};
    }
    }
}

// Runs steps forever until killed. Exit code 3 means the journal could not be written, and 2 means
// a step failed.
[[noreturn]] void work_until_killed(Places const& at, int journal)
{
    for (std::uint32_t index = 0;; ++index) {
        if (::write(journal, &index, sizeof index) != sizeof index)
            ::_exit(3);
        // The begin record is written before the step, so the parent always knows which step may
        // have been in flight.
        if (!run(step_at(index), at)) {
            std::uint32_t const failed = failed_record;
            [[maybe_unused]] auto ignored = ::write(journal, &failed, sizeof failed);
            ::_exit(2);
        }
        std::uint32_t const done = index | end_bit;
        if (::write(journal, &done, sizeof done) != sizeof done)
            ::_exit(3);
    }
}

struct Found {
    Disk recordings;
    std::vector<std::string> temporaries;
};

// Files with the temporary prefix are only listed; every other file is read whole and keyed by
// folder prefix and name.
Found look(Places const& at)
{
    Found found;
    for (auto [prefix, folder] : { std::pair { "M/", at.meetings }, std::pair { "D/", at.dictations }, std::pair { "O/", at.exports } }) {
        for (auto const& name : names_in(folder)) {
            if (name.starts_with(platform::temporary_file_prefix))
                found.temporaries.push_back(prefix + name);
            else
                found.recordings[prefix + name] = read_file(folder / name).value_or("<unreadable>");
        }
    }
    return found;
}

// Recordings that are neither as they were before the step in flight nor as
// it leaves them.
int damaged_or_lost(Disk const& actual, Disk const& before, Disk const& after)
{
    std::set<std::string> keys;
    for (auto const* disk : { &actual, &before, &after })
        for (auto const& [key, _] : *disk)
            keys.insert(key);
    auto at = [](Disk const& disk, std::string const& key) -> std::optional<std::string> {
        auto found = disk.find(key);
        return found == disk.end() ? std::nullopt : std::optional(found->second);
    };
    int damaged = 0;
    for (auto const& key : keys) {
        auto const now = at(actual, key);
        if (now != at(before, key) && now != at(after, key))
            ++damaged;
    }
    return damaged;
}

TEST(ArchiveCrash, EveryRecordingSurvivesAKillAtAnyPoint)
{
    constexpr int runs = 200;
    // A fixed seed makes every run's kill point the same from one test run to the next.
    std::mt19937 random(20261216);
    // Each run is killed a random moment after a random step began, so that
    // the kills fall into every kind of step and every part of one.
    std::uniform_int_distribution<std::uint32_t> kill_step(0, 2 * steps_per_cycle - 1);
    // Up to 4 ms after the aimed step begins, so kills fall early, late or after the step.
    std::uniform_int_distribution<int> delay_us(0, 4'000);
    int damaged_total = 0, steps_total = 0, temporaries_seen = 0, export_leftovers = 0;
    std::map<int, int> killed_inside_kind;

    for (int r = 0; r < runs; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        ArchiveFolders f;
        Places const at { f.meetings, f.dictations, f.outside };
        Disk initial;
        for (int j = 0; j < meeting_count; ++j) {
            write_file(f.meetings / meeting_name(j), meeting_content(j, 0));
            initial["M/" + meeting_name(j)] = meeting_content(j, 0);
        }

        int journal[2];
        ASSERT_EQ(::pipe(journal), 0);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(journal[0]);
            work_until_killed(at, journal[1]);
        }
        ::close(journal[1]);
        std::vector<std::uint32_t> records;
        std::uint32_t const aim = kill_step(random);
        // Stops reading as soon as the aimed step has begun or a failure was recorded.
        for (std::uint32_t record = 0; ::read(journal[0], &record, sizeof record) == ssize_t(sizeof record);) {
            records.push_back(record);
            if (record == aim || record == failed_record)
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A worker that exited on its own means a step or journal write failed, not that it was
        // killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped by itself with " << WEXITSTATUS(status) << " (2: a step failed)";

        // Drains the records the child wrote before the kill landed.
        for (std::uint32_t record = 0; ::read(journal[0], &record, sizeof record) == ssize_t(sizeof record);)
            records.push_back(record);
        ::close(journal[0]);
        ASSERT_FALSE(records.empty());
        ASSERT_NE(records.back(), failed_record);

        // The last record without end_bit is the step that began last.
        std::uint32_t const last_begun = [&] {
            std::uint32_t begun = 0;
            for (auto record : records)
                if (!(record & end_bit))
                    begun = record;
            return begun;
        }();
        // Finished only if the last record is that step's end record.
        bool const finished = (records.back() & end_bit) && (records.back() & ~end_bit) == last_begun;
        Disk before = initial;
        for (std::uint32_t index = 0; index < last_begun; ++index)
            apply(step_at(index), before);
        Disk after = before;
        apply(step_at(last_begun), after);
        // Once the step finished, only its result is acceptable; otherwise the disk may be as
        // before or after it.
        if (finished)
            before = after;
        else
            ++killed_inside_kind[step_at(last_begun).kind];
        // Indices start at 0, so last_begun + 1 steps were begun.
        steps_total += int(last_begun) + 1;

        Found const found = look(at);
        int const damaged = damaged_or_lost(found.recordings, before, after);
        damaged_total += damaged;
        EXPECT_EQ(damaged, 0) << "killed during step " << last_begun << " (kind " << step_at(last_begun).kind << ")";
        // The disk as a whole must match one side, not mix files from before and after the step.
        EXPECT_TRUE(found.recordings == before || found.recordings == after) << "a state between two steps";
        temporaries_seen += int(found.temporaries.size());

        // The next start.
        remove_archive_leftovers(f.data);
        for (auto const& name : look(at).temporaries) {
            EXPECT_TRUE(name.starts_with("O/")) << name << " stayed in an archive folder";
            ++export_leftovers;
        }
    }
    // Names indexed by step kind, in the order used by run and apply.
    static char const* const kinds[] = { "save", "export", "stage", "roll back", "stage", "commit", "write" };
    std::string inside;
    for (auto [kind, count] : killed_inside_kind)
        inside += std::string(inside.empty() ? "" : ", ") + kinds[kind] + " " + std::to_string(count);
    std::printf("# %d runs, %d steps; killed inside a step: %s; temporary files left: %d (%d beside an export); damaged or lost recordings: %d\n",
        runs, steps_total, inside.c_str(), temporaries_seen, export_leftovers, damaged_total);
    EXPECT_EQ(damaged_total, 0);
}

}
