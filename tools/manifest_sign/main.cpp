// tovrelin-sign-manifest: the signing side of engine manifests, for tests,
// development installs and the stand-in service. Keys are seed files (one
// line of standard base64 holding 32 bytes); never pass a key on the command
// line.

#include "signing.h"

#include "whisper_install/manifest.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace tovrelin;

namespace {

int usage()
{
    std::cerr << "usage:\n"
                 "  tovrelin-sign-manifest generate-key SEED_FILE\n"
                 "  tovrelin-sign-manifest public-key SEED_FILE\n"
                 "  tovrelin-sign-manifest sign SEED_FILE [MANIFEST_FILE]   (standard input without a file)\n"
                 "  tovrelin-sign-manifest install SEED_FILE ENGINE_DIR RUNTIME_FILE MODEL_FILE\n"
                 "        [--variant V] [--model-id ID] [--locale L]... [--url-base URL]\n";
    // Status 2 marks a usage error, apart from the status 1 that every other failure in this
    // program returns.
    return 2;
}

// Prints its own error, so callers only return 1 on nullopt. The key pair is always derived from
// the seed, which read_seed_file accepts only as 32 decoded bytes.
std::optional<signing::KeyPair> load_keys(std::string const& path)
{
    auto seed = signing::read_seed_file(path);
    if (!seed) {
        std::cerr << "tovrelin-sign-manifest: " << path << " is not a seed file\n";
        return std::nullopt;
    }
    return signing::key_pair_from_seed(*seed);
}

std::optional<std::string> read_all(std::istream& in)
{
    std::ostringstream text;
    // Streaming rdbuf copies the whole stream. Only a bad input stream counts as failure, so empty
    // input gives an empty string.
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

int generate_key(std::vector<std::string> const& args)
{
    if (args.size() != 1)
        return usage();
    // The seed goes to a file that must not exist yet, and the public key is printed only after
    // the write succeeds. A failed write therefore prints nothing on standard output.
    signing::Seed seed = signing::random_seed();
    if (auto written = signing::write_seed_file(args[0], seed); !written) {
        std::cerr << "tovrelin-sign-manifest: " << written.error() << "\n";
        return 1;
    }
    std::cout << signing::public_key_text(signing::key_pair_from_seed(seed)) << "\n";
    return 0;
}

int public_key(std::vector<std::string> const& args)
{
    if (args.size() != 1)
        return usage();
    auto keys = load_keys(args[0]);
    if (!keys)
        return 1;
    std::cout << signing::public_key_text(*keys) << "\n";
    return 0;
}

int sign(std::vector<std::string> const& args)
{
    // With one argument the manifest comes from standard input; with two it comes from the named
    // file.
    if (args.empty() || args.size() > 2)
        return usage();
    auto keys = load_keys(args[0]);
    if (!keys)
        return 1;
    std::optional<std::string> manifest;
    if (args.size() == 2) {
        std::ifstream in(args[1], std::ios::binary);
        // A file that cannot be opened leaves manifest empty and gets the same error as a failed
        // read.
        if (in)
            manifest = read_all(in);
    } else {
        manifest = read_all(std::cin);
    }
    if (!manifest) {
        std::cerr << "tovrelin-sign-manifest: cannot read the manifest\n";
        return 1;
    }
    // Signed as given, so that tests can serve faulty manifests; a warning
    // says when the program would refuse it.
    auto decoded = read_manifest(*manifest);
    if (!decoded)
        std::cerr << "tovrelin-sign-manifest: warning: not a well-formed manifest (" << decoded.error().reason << ")\n";
    else if (auto valid = validate_manifest(*decoded); !valid)
        std::cerr << "tovrelin-sign-manifest: warning: " << valid.error().message << "\n";
    // The envelope carries the manifest bytes exactly as read, in base64, beside their detached
    // signature. The warnings above never stop the signing.
    std::cout << serialize_envelope(signing::sign_manifest(*keys, *manifest));
    return 0;
}

int install(std::vector<std::string> const& args)
{
    // The first four arguments are positional: seed file, engine folder, runtime file and model
    // file. Options follow after them in pairs.
    if (args.size() < 4)
        return usage();
    auto keys = load_keys(args[0]);
    if (!keys)
        return 1;
    signing::ManifestFields fields;
    // The installed file names are appended to this base directly. For example, with this default
    // the runtime URL is this text followed by the executable name.
    std::string url_base = "https://127.0.0.1/engine/";
    bool locales_given = false;
    for (std::size_t i = 4; i < args.size(); ++i) {
        // An option with no value after it is a usage error, for example a trailing --variant.
        if (i + 1 >= args.size())
            return usage();
        std::string const& option = args[i];
        std::string const& value = args[++i];
        if (option == "--variant") {
            fields.variant = value;
        } else if (option == "--model-id") {
            fields.model_id = value;
        } else if (option == "--locale") {
            // The first --locale drops whatever locales ManifestFields starts with, and later ones
            // add to the list. Repeating --locale therefore builds the whole list.
            if (!locales_given)
                fields.locales.clear();
            locales_given = true;
            fields.locales.push_back(value);
        } else if (option == "--url-base") {
            url_base = value;
        } else {
            return usage();
        }
    }
    // install_engine reports failure as text, which is printed with the program prefix.
    if (auto installed = signing::install_engine(args[1], *keys, args[2], args[3], fields, url_base); !installed) {
        std::cerr << "tovrelin-sign-manifest: " << installed.error() << "\n";
        return 1;
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    // Exceptions, such as the one thrown when libsodium cannot start, end as status 1 with their
    // message.
    try {
        if (argc < 2)
            return usage();
        std::string command = argv[1];
        // Only the arguments after the command name are passed on, so each command counts its
        // arguments from zero.
        std::vector<std::string> args(argv + 2, argv + argc);
        if (command == "generate-key")
            return generate_key(args);
        if (command == "public-key")
            return public_key(args);
        if (command == "sign")
            return sign(args);
        if (command == "install")
            return install(args);
        return usage();
    } catch (std::exception const& e) {
        std::cerr << "tovrelin-sign-manifest: " << e.what() << "\n";
        return 1;
    }
}
