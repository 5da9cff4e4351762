#include "standin_launcher.h"

#include "child_process.h"

namespace tovrelin::test {

namespace {

// Keeps the status and the whole body in memory. Returning true from both callbacks lets the
// transfer run to its end.
class KeepAll final : public platform::HttpBodyReader {
public:
    bool on_head(platform::HttpResponseHead const& head) override
    {
        status = head.status;
        return true;
    }
    bool on_chunk(std::span<std::byte const> bytes) override
    {
        body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        return true;
    }
    long status = 0;
    std::string body;
};

}

Standin::Standin(std::unique_ptr<ChildProcess> child, Info info)
    : m_child(std::move(child))
    , m_info(std::move(info))
{
}

Standin::~Standin()
{
    // The stand-in ends when its input closes; the child's own destructor
    // ends it otherwise.
    m_child->close_input();
    // The wait is bounded at ten seconds and its result is not checked.
    m_child->wait(std::chrono::seconds(10));
}

std::unique_ptr<Standin> Standin::start(std::vector<std::string> const& options, std::chrono::milliseconds timeout)
{
    std::vector<std::string> argv { TOVRELIN_NODE_EXECUTABLE, TOVRELIN_STANDIN_MAIN, "--exit-on-stdin-close" };
    argv.insert(argv.end(), options.begin(), options.end());
    auto child = std::make_unique<ChildProcess>(argv);
    // The ready line must arrive within the timeout. Otherwise the child is destroyed on return,
    // which ends it.
    auto line = child->read_line(timeout);
    if (!line)
        return nullptr;
    // Parses without exceptions; malformed text gives a discarded value, which is not an object.
    auto ready = nlohmann::json::parse(*line, nullptr, false);
    if (!ready.is_object())
        return nullptr;
    Info info;
    // Missing keys become empty strings, so a ready line lacking fields still yields a Standin.
    info.service_origin = ready.value("service_origin", "");
    info.auth_origin = ready.value("auth_origin", "");
    info.speech_origin = ready.value("speech_origin", "");
    info.ca_file = ready.value("ca_file", "");
    info.cert_file = ready.value("cert_file", "");
    info.anon_key = ready.value("anon_key", "");
    info.control_token = ready.value("control_token", "");
    info.manifest_public_key = ready.value("manifest_public_key", "");
    info.updater_public_key = ready.value("updater_public_key", "");
    // Built with new because the constructor is private to std::make_unique.
    return std::unique_ptr<Standin>(new Standin(std::move(child), std::move(info)));
}

// The webhook origin reuses the service origin. The anon key, the control token and the manifest
// key are not exported.
std::vector<std::pair<std::string, std::string>> Standin::program_environment() const
{
    return {
        { "TOVRELIN_DEV_SERVICE_ORIGIN", m_info.service_origin },
        { "TOVRELIN_DEV_AUTH_ORIGIN", m_info.auth_origin },
        { "TOVRELIN_DEV_SPEECH_ORIGIN", m_info.speech_origin },
        { "TOVRELIN_DEV_CA_FILE", m_info.ca_file },
        { "TOVRELIN_DEV_CERT_FILE", m_info.cert_file },
        { "TOVRELIN_DEV_WEBHOOK_ORIGIN", m_info.service_origin },
        { "TOVRELIN_DEV_UPDATER_PUBKEY", m_info.updater_public_key },
    };
}

// A new client per call. When it cannot be created, the answer keeps status 0 and outcome NotSent.
// The status also stays 0 when no response head arrives.
Standin::Answer Standin::send(platform::HttpRequest const& request)
{
    platform::HttpClientSettings settings;
    settings.user_agent = "tovrelin-tests";
    settings.total_timeout = std::chrono::seconds(60);
    settings.trust = trust();
    Answer answer;
    auto client = platform::make_http_client(settings);
    if (!client)
        return answer;
    KeepAll reader;
    answer.outcome = client->send(request, reader).outcome;
    answer.status = reader.status;
    answer.body = std::move(reader.body);
    return answer;
}

Standin::Answer Standin::control(std::string const& method, std::string const& path, nlohmann::json const& body)
{
    platform::HttpRequest request;
    request.method = method;
    request.url = m_info.service_origin + path;
    request.headers = { { "x-standin-control", m_info.control_token }, { "Content-Type", "application/json" } };
    // A null body sends no body, though Content-Type is still set.
    if (!body.is_null())
        request.body = body.dump();
    return send(request);
}

bool Standin::reset()
{
    // Succeeds only on status 200, so any transport failure (status 0) reads as false.
    return control("POST", "/__test/reset", nullptr).status == 200;
}

bool Standin::seed(nlohmann::json const& seed)
{
    return control("POST", "/__test/seed", seed).status == 200;
}

bool Standin::force(nlohmann::json const& answer)
{
    return control("POST", "/__test/force", answer).status == 200;
}

bool Standin::advance_clock(double seconds)
{
    // Sends {"advance_seconds": seconds}.
    return control("POST", "/__test/clock", { { "advance_seconds", seconds } }).status == 200;
}

nlohmann::json Standin::requests(long since)
{
    auto answer = control("GET", "/__test/requests?since=" + std::to_string(since), nullptr);
    auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
    // Any body that is not a JSON object, including a failed request, gives an empty array.
    return parsed.is_object() ? parsed.value("requests", nlohmann::json::array()) : nlohmann::json::array();
}

}
