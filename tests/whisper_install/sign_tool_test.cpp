/*
 * Runs the external signing tool named by TOVRELIN_SIGN_TOOL through a shell and checks its output
 * with the program's own readers. generate-key writes a seed file and prints the public key, and
 * public-key prints it again. sign turns a manifest JSON file into an envelope. install writes an
 * engine folder that verify_installed_files and read_installed_manifest accept under the generated
 * key. A second test expects a non-zero status for an unreadable seed, a missing seed and an
 * unknown command.
 */
#include "engine_test_support.h"
#include "whisper_install/engine_folder.h"
#include "whisper_install/manifest_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace tovrelin;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Discards stderr and reads stdout until end of file. The unique_ptr closes the pipe if reading
// ends early. release() hands the pipe to the explicit pclose, so its status is kept and pclose
// runs once. The status is pclose's raw wait status, or -1 if popen failed.
ToolRun run_tool(std::string const& arguments)
{
    std::string command = std::string(TOVRELIN_SIGN_TOOL) + " " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return { -1, {} };
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, n);
    int status = ::pclose(pipe.release());
    return { status, out };
}

std::string quoted(std::filesystem::path const& path)
{
    // Single quotes keep spaces in temporary paths intact when the shell splits the command.
    return "'" + path.string() + "'";
}

TEST(SignTool, MakesKeysEnvelopesAndInstallsTheProgramAccepts)
{
    engine_testing::TemporaryFolder folder;
    auto seed = folder.path() / "maker.seed";
    ToolRun generated = run_tool("generate-key " + quoted(seed));
    ASSERT_EQ(generated.status, 0);
    // The seed file must end up readable and writable by its owner only, mode 0600.
    EXPECT_EQ(std::filesystem::status(seed).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(run_tool("generate-key " + quoted(seed)).status, 0) << "an existing key is never replaced";

    // The public key is the first line generate-key prints.
    std::string public_key = generated.out.substr(0, generated.out.find('\n'));
    EXPECT_EQ(run_tool("public-key " + quoted(seed)).out, public_key + "\n");
    auto key = load_manifest_key(public_key);
    ASSERT_TRUE(key);

    engine_testing::write_file(folder.path() / "engine", "#!/bin/sh\n");
    engine_testing::write_file(folder.path() / "model", std::string(5000, 'm'));
    auto runtime = signing::describe_file(folder.path() / "engine", "https://127.0.0.1:9443/e");
    auto model = signing::describe_file(folder.path() / "model", "https://127.0.0.1:9443/m");
    // The manifest is written indented with dump(2), so sign reads a pretty-printed file. Its
    // artifact digests and sizes come from the real files.
    engine_testing::write_file(folder.path() / "manifest.json", signing::manifest_json({}, *runtime, *model).dump(2));

    ToolRun signed_run = run_tool("sign " + quoted(seed) + " " + quoted(folder.path() / "manifest.json"));
    ASSERT_EQ(signed_run.status, 0);
    auto envelope = read_envelope(signed_run.out);
    ASSERT_TRUE(envelope) << signed_run.out;
    auto manifest = verify_manifest_envelope(*envelope, *key);
    ASSERT_TRUE(manifest) << manifest.error().code;
    EXPECT_EQ(manifest->model.size, 5000u);
    // The envelope verifies only under the generated key, not under the test key.
    EXPECT_FALSE(verify_manifest_envelope(*envelope, engine_testing::test_key_pair().public_key));

    auto engine_dir = folder.path() / "whisper";
    ToolRun installed = run_tool("install " + quoted(seed) + " " + quoted(engine_dir) + " " + quoted(folder.path() / "engine") + " "
        + quoted(folder.path() / "model") + " --variant accurate --locale fr --locale en");
    ASSERT_EQ(installed.status, 0);
    auto paths = verify_installed_files(engine_dir, *key);
    ASSERT_TRUE(paths) << paths.error().code;
    auto stored = read_installed_manifest(engine_dir, *key);
    EXPECT_EQ(stored->manifest.variant, "accurate");
    EXPECT_EQ(stored->manifest.locales, (std::vector<std::string> { "fr", "en" }));
    // current/install.json must hold exactly the serialized envelope.
    EXPECT_EQ(engine_testing::read_file(engine_dir / "current" / "install.json"), serialize_envelope(stored->envelope));
}

TEST(SignTool, RefusesWhatItCannotUse)
{
    engine_testing::TemporaryFolder folder;
    engine_testing::write_file(folder.path() / "bad.seed", "not base64\n");
    EXPECT_NE(run_tool("public-key " + quoted(folder.path() / "bad.seed")).status, 0);
    EXPECT_NE(run_tool("sign " + quoted(folder.path() / "absent.seed")).status, 0);
    EXPECT_NE(run_tool("frobnicate").status, 0);
}

}
