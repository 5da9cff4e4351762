#pragma once

// Signed engine installs for tests. A test program that links
// tovrelin_manifest_test_key (an object library: link it directly into the
// test executable) trusts the test key below in place of the built-in one, so
// resolve_whisper_engine accepts what install_test_engine writes.

#include "app/app_paths.h"
#include "signing.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelin::engine_testing {

// Derived from a fixed seed; its secret is public, which is why no build may
// be configured with it.
signing::KeyPair const& test_key_pair();
// Writes the test key's seed file, for the stand-in's --manifest-key.
void write_test_seed_file(std::filesystem::path const& path);
std::string test_public_key_text();

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    // AppPaths whose data folder is this folder.
    AppPaths app_paths() const;

private:
    std::filesystem::path m_path;
};

// A test name for a case of a table: its index and the letters and digits of
// `text`, so that names stay the same from one run to the next.
std::string case_name(std::size_t index, std::string_view text);

void write_file(std::filesystem::path const& path, std::string_view bytes);
std::string read_file(std::filesystem::path const& path);

// Writes <engine_dir>/current with an executable and a model holding the
// given bytes and an install.json signed with the test key.
void install_test_engine(std::filesystem::path const& engine_dir, std::string_view executable_bytes, std::string_view model_bytes,
    signing::ManifestFields const& fields = {});

// The same from real files (a fake engine built by the project, say).
void install_test_engine_files(std::filesystem::path const& engine_dir, std::filesystem::path const& executable, std::filesystem::path const& model,
    signing::ManifestFields const& fields = {});

}
