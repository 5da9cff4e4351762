// Pastes while a second program copies at random moments: 250 in the test
// run, and the full thousand by hand with TOVRELIN_RACE_ROUNDS=1000 (a soak of
// several minutes). The
// user's clipboard must never be lost (left holding the dictated text, or an
// older content put back over a newer one) and no paste may bring back a
// content that was on the clipboard before the insertion began (the saved
// clipboard restored before the target read the paste). A paste overtaken by
// the other program's copy lands that copy instead: that is the other
// program's doing, counted apart, and must never be answered as pasted.
#include "fixture.h"
#include "field_context/foreground_target.h"
#include "insertion/insertion.h"
#include "platform/linux/linux_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tovrelin::test::ChildProcess;
using tovrelin::test::FieldApp;

namespace {

int race_rounds()
{
    int rounds = 250;
    // Read once, before any thread starts; nothing in the test changes the environment.
    if (char const* wanted = std::getenv("TOVRELIN_RACE_ROUNDS")) { // NOLINT(concurrency-mt-unsafe)
        int value = 0;
        auto [end, error] = std::from_chars(wanted, wanted + std::char_traits<char>::length(wanted), value);
        if (error == std::errc() && *end == '\0' && value > 0)
            rounds = value;
    }
    return rounds;
}

// The clipboard's text. On a loaded machine the owning process may be
// starved long enough for a read to give up; only an answer tells what the
// clipboard holds, so an unanswered read is repeated for a while first.
std::string clipboard_text()
{
    test::RunResult read;
    test::wait_until([&] {
        read = test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING" }, {}, 3s);
        return read.status == 0;
    },
        15s);
    return read.output;
}

// The second program: a new owner of the clipboard at random moments, each
// with a text of its own, with the moment it began to ask and the moment it
// owned the clipboard.
class RandomCopier {
public:
    struct Copy {
        Clock::time_point asked;
        Clock::time_point owned;
    };

    RandomCopier()
        : m_thread([this](std::stop_token stop) { run(stop); })
    {
    }

    // Copies are made one after the other: each begins once the one before
    // owns the clipboard, so their numbers are their order.
    std::optional<Copy> copy(int number)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_copies.find(number);
        return it == m_copies.end() ? std::nullopt : std::optional(it->second);
    }
    // The newest copy that owned the clipboard before the time, if any.
    std::optional<int> newest_before(Clock::time_point time)
    {
        std::lock_guard lock(m_mutex);
        std::optional<int> newest;
        for (auto const& [number, made] : m_copies)
            if (made.owned < time)
                newest = number;
        return newest;
    }
    int count()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_copies.size());
    }

    static std::optional<int> number_of(std::string const& text)
    {
        if (text.rfind("copie ", 0) != 0)
            return std::nullopt;
        return std::stoi(text.substr(6));
    }

private:
    void run(std::stop_token stop)
    {
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> gap_ms(0, 400);
        std::deque<std::unique_ptr<ChildProcess>> owners;
        for (int n = 0; !stop.stop_requested(); ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
            std::string text = "copie " + std::to_string(n);
            auto asked = Clock::now();
            auto owner = std::make_unique<ChildProcess>(std::vector<std::string> { TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", text });
            if (owner->read_line() != "ready")
                continue;
            {
                std::lock_guard lock(m_mutex);
                m_copies[n] = Copy { asked, Clock::now() };
            }
            owners.push_back(std::move(owner));
            // Older owners have lost the clipboard to this one.
            while (owners.size() > 2)
                owners.pop_front();
        }
    }

    std::mutex m_mutex;
    std::map<int, Copy> m_copies;
    std::jthread m_thread;
};

TEST(InsertionRace, PastesWhileAnotherProgramCopies)
{
    FieldApp app;
    ASSERT_TRUE(app.started());
    auto desktop = platform::linux_desktop::make_desktop();
    ASSERT_TRUE(test::focus_seen(app, *desktop, "area"));
    auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
    ASSERT_TRUE(target);
    RememberedTargetSlot remembered;
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };

    int const rounds = race_rounds();
    int pasted = 0, overtaken = 0, unclear = 0, nothing_landed = 0, unavailable = 0, refused = 0, brought_back = 0;
    int lost = 0, wrongly_pasted = 0;
    RandomCopier copier;
    for (int i = 0; i < rounds; ++i) {
        if (desktop->windows->foreground_window() != target->window) {
            ++brought_back;
            ASSERT_TRUE(test::focus_seen(app, *desktop, "area")) << "round " << i;
        }
        app.set_text("area", "");
        std::string dictated = "dictée " + std::to_string(i) + "\nfin " + std::to_string(i);
        auto began = Clock::now();
        auto result = insert_text_into_target(context, { dictated, RestoreClipboard::Yes, std::nullopt }, target);
        auto ended = Clock::now();
        ASSERT_TRUE(result);
        std::string landed = test::text_of(app, "area");
        std::string clipboard = clipboard_text();

        unavailable += result->code == InsertionCode::ClipboardUnavailable;
        if (result->code == InsertionCode::TargetChanged || result->code == InsertionCode::FocusLost) {
            ++refused;
            EXPECT_EQ(landed, "") << "round " << i;
            // The text is left for a paste by hand, unless the other
            // program copied after the refusal.
            auto held = RandomCopier::number_of(clipboard);
            auto made = held ? copier.copy(*held) : std::nullopt;
            if (clipboard != dictated && !(made && made->asked > began)) {
                ++lost;
                ADD_FAILURE() << "round " << i << " refused as " << insertion_code_name(result->code) << " left \"" << clipboard << "\"";
            }
            continue;
        }
        if (landed == dictated) {
            pasted += result->code == InsertionCode::Pasted;
        } else if (auto number = RandomCopier::number_of(landed)) {
            // The copier notes a copy just after it owns the clipboard.
            test::wait_until([&] { return copier.copy(*number).has_value(); }, 1s);
            auto made = copier.copy(*number);
            // A copy that owned the clipboard before the insertion began can
            // come back only through our restore, before the paste was read.
            if (!made || made->owned < began || result->code == InsertionCode::Pasted) {
                ++wrongly_pasted;
                ADD_FAILURE() << "round " << i << " pasted \"" << landed << "\" answered " << insertion_code_name(result->code);
            } else if (made->asked > began) {
                ++overtaken;
            } else {
                ++unclear;
            }
        } else {
            if (result->code == InsertionCode::Pasted) {
                ++wrongly_pasted;
                ADD_FAILURE() << "round " << i << " answered pasted with \"" << landed << "\"";
            }
            ++nothing_landed;
        }

        // The clipboard holds the newest copy that owned it before the
        // insertion ended, or a newer one; never the dictated text, never an
        // older copy put back over a newer one.
        auto newest = copier.newest_before(ended);
        auto held = RandomCopier::number_of(clipboard);
        bool kept = clipboard != dictated && (!newest || (held && *held >= *newest));
        if (!kept) {
            ++lost;
            ADD_FAILURE() << "round " << i << ": the clipboard holds \"" << clipboard << "\", the newest copy was " << newest.value_or(-1);
        }
    }
    std::printf("race: %d rounds, %d copies by the other program; pasted %d, overtaken by a copy %d (%d of them begun just before the insertion), nothing landed %d, clipboard unavailable %d, refused %d (fixture brought back %d times); lost %d, wrongly pasted %d\n",
        rounds, copier.count(), pasted, overtaken + unclear, unclear, nothing_landed, unavailable, refused, brought_back, lost, wrongly_pasted);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(wrongly_pasted, 0);
}

}
