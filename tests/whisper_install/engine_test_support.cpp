/*
 * Helpers for tests that need a signed engine install: a key pair built once from a fixed seed, a
 * self-removing temporary folder, small file helpers, and installers that sign with that key.
 * install_test_engine writes its two byte strings into a staging folder and passes the paths to
 * install_test_engine_files. That function calls signing::install_engine with test_key_pair().
 * Errors reported by the signing layer are thrown as std::runtime_error, so a test stops at its
 * first broken setup step rather than checking a result.
 */
#include "engine_test_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tovrelin::engine_testing {

namespace {

signing::Seed test_seed()
{
    std::string_view text = "tovrelin-test-manifest-key-seed!";
    signing::Seed seed;
    std::copy(text.begin(), text.end(), seed.begin());
    return seed;
}

}

signing::KeyPair const& test_key_pair()
{
    // A function-local static is built on the first call only, and C++ makes that first
    // initialisation thread-safe; every caller then shares one key pair, so signed installs and
    // test_public_key_text always agree.
    static signing::KeyPair const keys = signing::key_pair_from_seed(test_seed());
    return keys;
}

void write_test_seed_file(std::filesystem::path const& path)
{
    // Turns the signing layer's error result into an exception carrying its message.
    if (auto written = signing::write_seed_file(path, test_seed()); !written)
        throw std::runtime_error(written.error());
}

std::string test_public_key_text()
{
    return signing::public_key_text(test_key_pair());
}

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so a clash just tries a new
    // name built from two random numbers; after 100 clashes the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("tovrelin-test-" + std::to_string(random()) + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    std::filesystem::remove_all(m_path, ignored);
}

// Only computes the paths under this folder; none of the subfolders is created here.
AppPaths TemporaryFolder::app_paths() const
{
    AppPaths paths;
    paths.data_dir = m_path;
    paths.store_dir = m_path / "Halvenor";
    paths.engine_dir = m_path / "whisper";
    paths.temp_dir = m_path / "tmp";
    return paths;
}

std::string case_name(std::size_t index, std::string_view text)
{
    std::string name = std::to_string(index);
    for (char ch : text) {
        // The 48-character cap counts the index digits too; for example index 3 with text "a-b"
        // gives "3a_b", since '-' is not an ASCII letter or digit.
        if (name.size() >= 48)
            break;
        bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        name += keep ? ch : '_';
    }
    return name;
}

void write_file(std::filesystem::path const& path, std::string_view bytes)
{
    // Missing parent folders are created first, and trunc replaces any earlier content.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void install_test_engine(std::filesystem::path const& engine_dir, std::string_view executable_bytes, std::string_view model_bytes,
    signing::ManifestFields const& fields)
{
    // The staging folder and both files are removed when this function returns, so install_engine
    // must be finished with those paths by then.
    TemporaryFolder sources;
    write_file(sources.path() / "engine", executable_bytes);
    write_file(sources.path() / "model", model_bytes);
    install_test_engine_files(engine_dir, sources.path() / "engine", sources.path() / "model", fields);
}

void install_test_engine_files(std::filesystem::path const& engine_dir, std::filesystem::path const& executable, std::filesystem::path const& model,
    signing::ManifestFields const& fields)
{
    if (auto installed = signing::install_engine(engine_dir, test_key_pair(), executable, model, fields); !installed)
        throw std::runtime_error(installed.error());
}

}
