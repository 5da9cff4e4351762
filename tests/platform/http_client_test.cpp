// The program's HTTP client against the stand-in services: ranges, bodies
// that break off or come without a length, redirects left unfollowed, and the
// trust it is given.
#include "platform/http_client.h"
#include "standin_launcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tovrelin::platform {
namespace {

// Keeps the last head, counts how often on_head ran, and appends every chunk to body.
class Recorder final : public HttpBodyReader {
public:
    explicit Recorder(std::size_t stop_after = SIZE_MAX)
        : m_stop_after(stop_after)
    {
    }
    bool on_head(HttpResponseHead const& given) override
    {
        head = given;
        ++heads;
        return true;
    }
    bool on_chunk(std::span<std::byte const> bytes) override
    {
        body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        // Returning false ends the transfer once body holds m_stop_after bytes or more; one chunk
        // can overshoot, so body may end up longer than the limit.
        return body.size() < m_stop_after;
    }
    HttpResponseHead head;
    int heads = 0;
    std::string body;

private:
    std::size_t m_stop_after;
};

class HttpClientTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One Standin process serves the whole suite, with the test artifact as both engine and
        // engine model.
        s_standin = test::Standin::start({ "--engine", TOVRELIN_TEST_ARTIFACT, "--engine-model", TOVRELIN_TEST_ARTIFACT });
        ASSERT_TRUE(s_standin) << "the stand-in did not start";
    }
    static void TearDownTestSuite() { s_standin.reset(); }
    // Each test needs a Standin that exists and was reset, or it fails at once.
    void SetUp() override { ASSERT_TRUE(s_standin && s_standin->reset()); }

    // A fresh client per request, given the Standin's trust so the connection is accepted, with a
    // 60 second overall limit.
    HttpResult get(std::string const& path, Recorder& recorder, std::vector<std::pair<std::string, std::string>> headers = {})
    {
        HttpClientSettings settings;
        settings.user_agent = "tovrelin-tests";
        settings.total_timeout = std::chrono::seconds(60);
        settings.trust = s_standin->trust();
        auto client = make_http_client(settings);
        return client->send({ "GET", s_standin->info().service_origin + path, std::move(headers), {} }, recorder);
    }

    static std::string artifact()
    {
        std::ifstream in(TOVRELIN_TEST_ARTIFACT, std::ios::binary);
        // Read in binary so the comparisons are byte for byte.
        return { std::istreambuf_iterator<char>(in), {} };
    }

    static inline std::unique_ptr<test::Standin> s_standin;
};

TEST_F(HttpClientTest, ResumesFromAByteWithARangeRequest)
{
    Recorder recorder;
    // bytes=1000- asks for everything from offset 1000, so a 206 carries size minus 1000 bytes.
    ASSERT_EQ(get("/engine/model", recorder, { { "Range", "bytes=1000-" } }).outcome, HttpOutcome::Complete);
    EXPECT_EQ(recorder.head.status, 206);
    EXPECT_EQ(recorder.head.content_length, artifact().size() - 1000);
    EXPECT_EQ(recorder.body, artifact().substr(1000));
    // One head only, even though the body arrives in several chunks.
    EXPECT_EQ(recorder.heads, 1);
}

TEST_F(HttpClientTest, ABodyCutShortIsInterruptedAfterItsHead)
{
    // The head still announces the full length, but the body stops after 500 bytes, which the
    // client reports as Interrupted.
    ASSERT_TRUE(s_standin->force({ { "path", "/engine/model" }, { "cut_after_bytes", 500 } }));
    Recorder recorder;
    HttpResult const result = get("/engine/model", recorder);
    EXPECT_EQ(result.outcome, HttpOutcome::Interrupted);
    EXPECT_EQ(recorder.head.status, 200);
    EXPECT_EQ(recorder.head.content_length, artifact().size());
    EXPECT_EQ(recorder.body, artifact().substr(0, 500));
}

TEST_F(HttpClientTest, ABodyWithoutLengthArrivesWhole)
{
    // Chunked transfer leaves content_length empty while the body still arrives complete.
    ASSERT_TRUE(s_standin->force({ { "path", "/engine/model" }, { "chunked", true } }));
    Recorder recorder;
    ASSERT_EQ(get("/engine/model", recorder).outcome, HttpOutcome::Complete);
    EXPECT_FALSE(recorder.head.content_length);
    EXPECT_EQ(recorder.body, artifact());
}

TEST_F(HttpClientTest, ARedirectIsAnsweredNotFollowed)
{
    ASSERT_TRUE(s_standin->force({ { "path", "/api/asr-model-manifest" }, { "status", 302 }, { "headers", { { "location", "/api/config" } } } }));
    Recorder recorder;
    ASSERT_EQ(get("/api/asr-model-manifest?platform=linux&variant=fast", recorder).outcome, HttpOutcome::Complete);
    EXPECT_EQ(recorder.head.status, 302);
    // A single recorded request shows the Location header was not followed.
    EXPECT_EQ(s_standin->requests().size(), 1u);
}

TEST_F(HttpClientTest, TheReaderCanStopTheTransfer)
{
    Recorder recorder(100);
    EXPECT_EQ(get("/engine/model", recorder).outcome, HttpOutcome::StoppedByReader);
    EXPECT_GE(recorder.body.size(), 100u);
}

TEST_F(HttpClientTest, WithoutTheAuthorityTheSystemStoreRefusesTheStandin)
{
    Recorder system_store;
    HttpClientSettings settings;
    settings.user_agent = "tovrelin-tests";
    auto client = make_http_client(settings);
    // These settings carry no trust, so only the system store is used; it refuses the Standin,
    // nothing is sent, on_head never runs and the Standin records no request.
    HttpResult const refused = client->send({ "GET", s_standin->info().service_origin + "/api/config", {}, {} }, system_store);
    EXPECT_EQ(refused.outcome, HttpOutcome::NotSent);
    EXPECT_EQ(system_store.heads, 0);
    EXPECT_TRUE(s_standin->requests().empty());
}

}
}
