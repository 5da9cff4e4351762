// fetch_page_title against loopback HTTP and HTTPS servers of the test, with
// the constructor-only switch that opens loopback, and without it.
#include "loopback_server.h"
#include "page_title/page_title_feature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace tovrelin::page_title {

namespace fs = std::filesystem;
using test::CannedAnswer;
using test::LoopbackServer;

namespace {

// Builds a 200 answer with an exact Content-Length. An empty content_type leaves the header out
// entirely, which the /untyped route relies on.
CannedAnswer page(std::string const& content_type, std::string const& body)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    if (!content_type.empty())
        head += "Content-Type: " + content_type + "\r\n";
    return { head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body };
}

CannedAnswer redirect(std::string const& location)
{
    // Content-Length 9 matches the nine bytes of "redirect!", so a keep-alive client finds the
    // next answer exactly where it starts.
    return { "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location + "\r\nContent-Length: 9\r\n\r\nredirect!" };
}

std::map<std::string, CannedAnswer> routes()
{
    // One route table is shared by both servers. /r0 through /r3 form a chain: starting at /r1
    // takes three redirects to reach /page, and starting at /r0 takes four.
    return {
        { "/page", page("text/html; charset=utf-8", "<title>Bonjour</title>") },
        { "/upper", page("TEXT/HTML", "<title>Upper</title>") },
        { "/xhtml", page("application/xhtml+xml", "<title>X</title>") },
        { "/untyped", page("", "<title>X</title>") },
        { "/og", page("text/html", "<title></title><meta property=\"og:title\" content=\"Graphe\">") },
        { "/refs", page("text/html", "<title>Caf&eacute; &amp; &#233;t&#xE9;</title>") },
        { "/long", page("text/html", "<title>" + std::string(100, 'a') + "</title>") },
        { "/none", page("text/html", "<p>rien</p>") },
        { "/huge", page("text/html", "<meta property=\"og:title\" content=\"Vite\">" + std::string(2'000'000, ' ') + "<title>Trop loin</title>") },
        { "/r0", redirect("/r1") },
        { "/r1", redirect("/r2") },
        { "/r2", redirect("/r3") },
        { "/r3", redirect("/page") },
        { "/missing", { "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\nnope" } },
        { "/to-private", redirect("http://10.0.0.1/") },
        { "/to-ftp", redirect("ftp://127.0.0.1/") },
        { "/stall", { {}, true } },
    };
}

// One fetch expectation. answer is compared with outcome(), and detail, when set, must appear as a
// substring of the error's detail text.
struct FetchCase {
    char const* name;
    char const* path;
    std::string answer; // the title, or the error code
    std::string detail = {};
};
void PrintTo(FetchCase const& c, std::ostream* out) { *out << c.name; }

std::string outcome(Result<std::string> const& result)
{
    // Turns a result into a single string (the title on success, otherwise the error code), so one
    // table column can hold both.
    return result ? *result : result.error().code;
}

class Loopback : public testing::TestWithParam<FetchCase> {
protected:
    // Makes the certificates once per suite, then starts one plain and one TLS server on
    // 127.0.0.1. Raw pointers let TearDownTestSuite destroy both servers, which releases any
    // stalled connection, before the certificate folder is removed.
    static void SetUpTestSuite()
    {
        s_certificates = fs::temp_directory_path() / ("tovrelin-page-title-" + std::to_string(::getpid()));
        ASSERT_TRUE(test::make_test_certificates(s_certificates));
        s_http = new LoopbackServer(LoopbackServer::Tls::No, false, routes());
        s_https = new LoopbackServer(LoopbackServer::Tls::Yes, false, routes(), s_certificates);
    }
    static void TearDownTestSuite()
    {
        delete s_http;
        delete s_https;
        fs::remove_all(s_certificates);
    }
    static PageTitleSettings open_loopback()
    {
        // Five seconds in total, loopback allowed, and the test CA file that signed the HTTPS
        // server's certificate.
        return { std::chrono::milliseconds(5000), AllowLoopback::Yes, { s_certificates / "ca.pem" } };
    }

    static inline fs::path s_certificates;
    static inline LoopbackServer* s_http = nullptr;
    static inline LoopbackServer* s_https = nullptr;
};

}

TEST_P(Loopback, OverHttpAndHttps)
{
    // Each case runs against both servers, so redirects, limits and errors are also checked
    // through TLS.
    for (LoopbackServer* server : { s_http, s_https }) {
        auto result = fetch_page_title(server->base_url() + GetParam().path, open_loopback());
        EXPECT_EQ(outcome(result), GetParam().answer) << server->base_url();
        // The detail is checked only for failures whose row names one.
        if (!result && !GetParam().detail.empty()) {
            ASSERT_TRUE(result.error().detail) << server->base_url();
            EXPECT_NE(result.error().detail->find(GetParam().detail), std::string::npos) << *result.error().detail;
        }
    }
}

// /r1 needs three redirects and succeeds, while /r0 needs four and fails with a detail mentioning
// the redirect. In /huge the og:title comes first and the title element lies about 2 MB further
// on, so only the og:title is found. /xhtml and /untyped show that only a text/html type is read
// as a page.
INSTANTIATE_TEST_SUITE_P(Pages, Loopback,
    testing::Values(
        FetchCase { "html_with_charset", "/page", "Bonjour" },
        FetchCase { "upper_case_type", "/upper", "Upper" },
        FetchCase { "xhtml_is_not_html", "/xhtml", "linkTitleNotHtml" },
        FetchCase { "missing_type", "/untyped", "linkTitleNotHtml" },
        FetchCase { "open_graph_fallback", "/og", "Graphe" },
        FetchCase { "references", "/refs", "Café & été" },
        FetchCase { "cut_to_80", "/long", std::string(80, 'a') },
        FetchCase { "no_title", "/none", "linkTitleMissing" },
        FetchCase { "only_a_quarter_megabyte_read", "/huge", "Vite" },
        FetchCase { "three_redirects_followed", "/r1", "Bonjour" },
        FetchCase { "a_fourth_redirect_refused", "/r0", "linkTitleUnreachable", "redirect" },
        FetchCase { "not_found_with_its_phrase", "/missing", "linkTitleUnreachable", "404 Not Found" },
        FetchCase { "redirect_to_a_private_address", "/to-private", "linkTitleUnreachable", "adresse non autorisée : 10.0.0.1" },
        FetchCase { "redirect_to_another_scheme", "/to-ftp", "linkTitleUnreachable" }),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST_F(Loopback, AStalledServerIsAbandonedAtTheTimeLimit)
{
    PageTitleSettings settings = open_loopback();
    // One second instead of five keeps this test short; the server never answers, so only the time
    // limit can end the fetch.
    settings.total_timeout = std::chrono::milliseconds(1000);
    // The stalled serve thread keeps waiting until the suite's server is destroyed in
    // TearDownTestSuite.
    auto result = fetch_page_title(s_http->base_url() + "/stall", settings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "linkTitleUnreachable");
    EXPECT_EQ(result.error().message, "Cette page n’a pas répondu.");
    EXPECT_NE(result.error().detail->find("timed out"), std::string::npos) << *result.error().detail;
}

TEST_F(Loopback, WithoutTheSwitchLoopbackAndPrivateAddressesAreNeverConnected)
{
    // A separate IPv6 server provides an ::1 target; it is destroyed when the test ends.
    LoopbackServer v6(LoopbackServer::Tls::No, true, routes());
    // Comparing the request count before and after proves that no request reached the server, not
    // only that each fetch failed.
    std::size_t const requests_before = s_http->paths_requested().size();
    PageTitleSettings const guarded { std::chrono::milliseconds(5000), AllowLoopback::No, {} };
    for (auto const& [url, refused] : std::vector<std::pair<std::string, std::string>> {
             { s_http->base_url() + "/page", "127.0.0.1" },
             { "http://10.0.0.1/", "10.0.0.1" },
             { "http://169.254.169.254/latest/meta-data/", "169.254.169.254" },
             { v6.base_url() + "/page", "::1" },
             { "http://localhost:" + s_http->base_url().substr(s_http->base_url().rfind(':') + 1) + "/page", "" },
         }) {
        // For localhost the expected address is empty, so any refused address in the detail
        // passes: the test does not fix which loopback address the name resolves to.
        auto result = fetch_page_title(url, guarded);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().code, "linkTitleUnreachable") << url;
        EXPECT_NE(result.error().detail->find("adresse non autorisée : " + refused), std::string::npos) << *result.error().detail;
    }
    EXPECT_EQ(s_http->paths_requested().size(), requests_before);
    EXPECT_TRUE(v6.paths_requested().empty());
}

// With default settings, a wrong scheme and a missing scheme each fail with their own code before
// any server is contacted.
TEST(PageTitleCommand, ChecksTheAddressBeforeAnyRequest)
{
    for (auto const& [url, code] : std::vector<std::pair<std::string, std::string>> {
             { "ftp://exemple.fr", "linkTitleUnsupportedScheme" },
             { "exemple.fr", "linkTitleInvalidUrl" },
         })
        EXPECT_EQ(fetch_page_title(url, {}).error().code, code);
}

}
