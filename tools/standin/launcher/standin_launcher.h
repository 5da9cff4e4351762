#pragma once

#include "platform/http_client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::test {

class ChildProcess;

// The stand-in services for native tests: a child process that ends with the
// test, the origins it chose, and its test controls (README.md beside the
// stand-in). Every call blocks until the stand-in answered.
class Standin {
public:
    struct Info {
        std::string service_origin;
        std::string auth_origin;
        std::string speech_origin;
        std::string ca_file;
        std::string cert_file;
        std::string anon_key;
        std::string control_token;
        std::string manifest_public_key;
        std::string updater_public_key; // Base64 of the minisign key file the update package is signed for
    };
    struct Answer {
        long status = 0;
        std::string body;
        platform::HttpOutcome outcome = platform::HttpOutcome::NotSent;
    };

    // Starts one with these command-line options; nothing when it did not
    // start in time (its standard error says why).
    static std::unique_ptr<Standin> start(std::vector<std::string> const& options = {}, std::chrono::milliseconds timeout = std::chrono::seconds(90));
    ~Standin();

    Info const& info() const { return m_info; }
    // The trust a program's client needs to reach it.
    platform::HttpTrust trust() const { return { m_info.ca_file }; }
    // The TOVRELIN_DEV_* variables that point a development build at it.
    std::vector<std::pair<std::string, std::string>> program_environment() const;

    bool reset();
    bool seed(nlohmann::json const& seed);
    bool force(nlohmann::json const& answer);
    bool advance_clock(double seconds);
    nlohmann::json requests(long since = 0);

    // One request through the program's HTTP client with this stand-in's trust.
    Answer send(platform::HttpRequest const& request);

private:
    Standin(std::unique_ptr<ChildProcess> child, Info info);
    Answer control(std::string const& method, std::string const& path, nlohmann::json const& body);

    std::unique_ptr<ChildProcess> m_child;
    Info m_info;
};

}
