/*
 * Runs the Whisper install commands (status, removal, prewarm and opening the engine folder)
 * through the real dispatcher against a temporary data folder. The fixture builds the feature with
 * a recording opener, installs a test engine on demand and fills the four engine folders, so
 * removal can be checked folder by folder. Flags in the shared state mark an install, a dictation
 * or a meeting in progress. Undeletable makes one file refuse deletion, to find where removal
 * stops. Replies are compared as exact JSON.
 */
#include "app/dispatcher.h"
#include "support/recording_app.h"
#include "engine_test_support.h"
#include "whisper_install/whisper_install_feature.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace tovrelin;

namespace {

class RecordingOpener final : public platform::Opener {
public:
    // Each path is recorded even when `failure` makes the call fail, so a test can see what was
    // asked.
    Result<void, std::string> open_path(std::filesystem::path const& path) override
    {
        opened.push_back(path);
        if (failure)
            return *failure;
        return {};
    }
    // The engine folder is only ever opened, never linked to or revealed.
    Result<void, std::string> open_uri(std::string const&) override { return std::string("not expected"); }
    Result<platform::OpenOutcome, std::string> open_with_default_application(std::filesystem::path const&) override { return std::string("not expected"); }
    Result<void, std::string> reveal(std::filesystem::path const&) override { return std::string("not expected"); }
    Result<platform::OpenOutcome, std::string> open_first_installed(std::span<std::string const>) override { return std::string("not expected"); }
    std::vector<std::filesystem::path> opened;
    std::optional<std::string> failure;
};

// Runs the engine commands through the real dispatcher, as the page calls them.
class EngineCommands : public ::testing::Test {
protected:
    EngineCommands()
    {
        auto opener = std::make_unique<RecordingOpener>();
        // This raw pointer stays valid only while m_feature, which owns the opener, lives.
        m_opener = opener.get();
        m_feature = std::make_unique<WhisperInstallFeature>(m_environment, m_registry, std::move(opener));
    }

    // Blocks for up to 30 s until the responder signals. If no answer comes it throws, failing the
    // test instead of hanging.
    Reply call(std::string name)
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Reply> answer;
        auto responder = std::make_shared<Responder>([&](Reply reply) {
            std::lock_guard lock(mutex);
            answer = std::move(reply);
            done.notify_all();
        });
        m_dispatcher.dispatch(CommandCall { std::move(name), Payload(Json::object()), "main", responder });
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and an answer that arrived before the wait began.
        done.wait_for(lock, std::chrono::seconds(30), [&] { return answer.has_value(); });
        if (!answer)
            throw std::runtime_error("no answer");
        return *answer;
    }

    std::filesystem::path engine_dir() const { return m_folder.path() / "whisper"; }
    // As the status test shows, this yields a ready "fast" engine.
    void install() { engine_testing::install_test_engine(engine_dir(), "engine", std::string(1000, 'm')); }
    // install creates "current" and the other three folders get one file each. keep.txt is an
    // unrelated file outside the four, which removal must leave alone.
    void fill_all_four()
    {
        install();
        for (char const* name : { "previous", "staging-next", "downloads" })
            engine_testing::write_file(engine_dir() / name / "part", "x");
        engine_testing::write_file(engine_dir() / "keep.txt", "mine");
    }
    bool exists(char const* name) const { return std::filesystem::exists(engine_dir() / name); }

    engine_testing::TemporaryFolder m_folder;
    HalvenorState m_state;
    test::RecordingApp m_app;
    Runtime m_runtime;
    CommandRegistry m_registry;
    // Declared after the folder, state, app and runtime it refers to, so they exist when it is
    // built.
    FeatureEnvironment m_environment { m_folder.app_paths(), m_state, m_app, m_runtime };
    RecordingOpener* m_opener = nullptr;
    std::unique_ptr<WhisperInstallFeature> m_feature;
    // Declared last, so it is built after everything it dispatches to.
    CommandDispatcher m_dispatcher { m_registry, m_state, m_app, m_runtime };
};

TEST_F(EngineCommands, StatusAnswersItsRecordAlways)
{
    Reply missing = call("whisper_model_status");
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.json, R"({"state":"missing","variant":null,"modelId":null,"message":"Aucun modèle Whisper vérifié n’est installé."})");
    install();
    EXPECT_EQ(call("whisper_model_status").json, R"({"state":"ready","variant":"fast","modelId":"tovrelin-test-model","message":"Whisper local est installé et vérifié."})");
}

TEST_F(EngineCommands, RemovalDeletesTheFourFoldersOnly)
{
    fill_all_four();
    Reply removed = call("remove_whisper_model");
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.json, "null");
    for (char const* name : { "current", "previous", "staging-next", "downloads" })
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(exists("keep.txt"));
    // find returning 1 means the state field comes right after the opening brace.
    EXPECT_EQ(call("whisper_model_status").json.find(R"("state":"missing")"), 1u);
    EXPECT_TRUE(call("remove_whisper_model").ok) << "a second removal finds nothing and succeeds";
}

TEST_F(EngineCommands, RemovalWithNothingInstalledSucceeds)
{
    EXPECT_TRUE(call("remove_whisper_model").ok);
    // Removal must not create the engine folder only to find it empty.
    EXPECT_FALSE(std::filesystem::exists(engine_dir())) << "the removal creates nothing";
}

TEST_F(EngineCommands, RemovalIsRefusedWhileTheEngineIsBusy)
{
    fill_all_four();
    // Each busy flag is set alone and reset before the next, so each refusal code is checked by
    // itself.
    m_state.whisper_installing = true;
    EXPECT_EQ(call("remove_whisper_model").json, R"({"code":"unknown","message":"Attendez la fin de l’installation Whisper."})");
    m_state.whisper_installing = false;
    (*m_state.dictation_engine.lock())->running = true;
    EXPECT_EQ(call("remove_whisper_model").json, R"({"code":"stopDictationBeforeRemove","message":"Arrêtez la dictée avant de supprimer Whisper."})");
    (*m_state.dictation_engine.lock())->running = false;
    m_state.meeting_finalizing = true;
    EXPECT_EQ(call("remove_whisper_model").json, R"({"code":"meetingRecordingInProgress","message":"Attendez la fin de la réunion avant de supprimer Whisper."})");
    m_state.meeting_finalizing = false;
    for (char const* name : { "current", "previous", "staging-next", "downloads" })
        EXPECT_TRUE(exists(name)) << name << " deleted by a refused removal";
}

// Makes one file impossible to delete for as long as the object lives: the
// immutable attribute for root, a read-only folder for anybody else.
class Undeletable {
public:
    explicit Undeletable(std::filesystem::path file)
        : m_file(std::move(file))
    {
        // Root ignores folder permissions, so for root the file itself is made immutable through
        // the file-system flag ioctls. m_immutable is set only when the flags were read and
        // written back.
        if (::geteuid() == 0) {
            int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        } else {
            // Without write permission on its folder, no entry in that folder can be unlinked.
            std::filesystem::permissions(m_file.parent_path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            m_read_only_folder = true;
        }
    }
    // Restores the file's flags or the folder's full owner permissions, so the temporary folder
    // can be deleted afterwards.
    ~Undeletable()
    {
        if (m_immutable) {
            int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        if (m_read_only_folder)
            std::filesystem::permissions(m_file.parent_path(), std::filesystem::perms::owner_all);
    }
    // False when root's file system refuses the flag; the test then skips.
    bool active() const { return m_immutable || m_read_only_folder; }

private:
    std::filesystem::path m_file;
    bool m_immutable = false;
    bool m_read_only_folder = false;
};

class RemovalStops : public EngineCommands, public ::testing::WithParamInterface<char const*> {};

TEST_P(RemovalStops, AtTheFirstFolderItCannotDeleteAndLeavesTheRest)
{
    fill_all_four();
    std::vector<std::string> const order { "current", "previous", "staging-next", "downloads" };
    std::string const stuck = GetParam();
    // In "current" the stuck file is the model; the other folders hold the "part" file that
    // fill_all_four wrote.
    std::filesystem::path file = engine_dir() / stuck / (stuck == "current" ? "model.bin" : "part");
    {
        // Scoped so the file becomes deletable again before the second removal below.
        Undeletable undeletable(file);
        if (!undeletable.active())
            GTEST_SKIP() << "this file system cannot refuse a deletion to us";
        Reply reply = call("remove_whisper_model");
        EXPECT_EQ(reply.json, R"({"code":"whisperInUseOnRemove","message":"Fermez la dictée en cours avant de supprimer Whisper."})");
        // Folders before the stuck one in the order are deleted, while it and those after it stay.
        // For "staging-next", current and previous go and downloads stays.
        bool before = true;
        for (auto const& name : order) {
            if (name == stuck) {
                before = false;
                EXPECT_TRUE(std::filesystem::exists(file));
                continue;
            }
            EXPECT_EQ(exists(name.c_str()), !before) << name;
        }
    }
    EXPECT_TRUE(call("remove_whisper_model").ok) << "once the cause is gone a second removal finishes";
    for (auto const& name : order)
        EXPECT_FALSE(exists(name.c_str())) << name;
}

INSTANTIATE_TEST_SUITE_P(Folders, RemovalStops, ::testing::Values("current", "staging-next"),
    [](auto const& case_info) { return engine_testing::case_name(case_info.index, case_info.param); });

TEST_F(EngineCommands, PrewarmAnswersTheCheckOrNull)
{
    // Without an installed engine, prewarm answers with the install check's error, the same
    // message status gives.
    EXPECT_EQ(call("prewarm_whisper_model").json, R"({"code":"whisperNotInstalled","message":"Aucun modèle Whisper vérifié n’est installé."})");
    install();
    Reply warmed = call("prewarm_whisper_model");
    EXPECT_TRUE(warmed.ok);
    EXPECT_EQ(warmed.json, "null");
}

TEST_F(EngineCommands, OpeningTheFolderCreatesItFirst)
{
    // Opening creates the engine folder, then hands it to the opener exactly once.
    Reply opened = call("open_whisper_model_manager");
    EXPECT_TRUE(opened.ok);
    EXPECT_TRUE(std::filesystem::is_directory(engine_dir()));
    ASSERT_EQ(m_opener->opened.size(), 1u);
    EXPECT_EQ(m_opener->opened[0], engine_dir());

    m_opener->failure = "Aucune application ne sait ouvrir ce dossier";
    // The opener's error text becomes the message unchanged, with the code "unknown".
    EXPECT_EQ(call("open_whisper_model_manager").json, R"({"code":"unknown","message":"Aucune application ne sait ouvrir ce dossier"})");
}

TEST_F(EngineCommands, OpeningFailsWithTheStepsText)
{
    // A file where the data folder should be: the folder cannot be created.
    engine_testing::write_file(engine_dir(), "not a folder");
    // Creating the folder fails on that file, so the opener is never called and the reply is a
    // failure coded "unknown".
    Reply reply = call("open_whisper_model_manager");
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.json.find(R"("code":"unknown")"), std::string::npos);
    EXPECT_TRUE(m_opener->opened.empty());
}

}
