// Not a test: the speed of the engine check's SHA-256 against the openssl
// command on the same file in the same run, and the time to verify a 2 GB
// engine as every engine run does. Run from the build folder:
//
//   tests/whisper_install/tovrelin-hash-benchmark [FOLDER]
//
// It writes a 1 GiB and a 2,000,000,000-byte file in FOLDER (the system's
// temporary folder by default), reads each once to warm the file cache, and
// removes them at the end.
#include "strict/crypto.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_random_file(std::filesystem::path const& path, std::uint64_t size)
{
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block)
            word = random();
        std::uint64_t const n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

double best_of(int runs, auto&& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto const start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}

int main(int argc, char** argv)
{
    std::filesystem::path const folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    std::filesystem::path const gib = folder / "tovrelin-hash-benchmark-1gib";
    std::filesystem::path const engine = folder / "tovrelin-hash-benchmark-2gb";
    write_random_file(gib, 1ull << 30);
    write_random_file(engine, 2'000'000'000ull);

    std::string digest;
    (void)tovrelin::strict::sha256_of_file(gib); // warms the cache
    double const ours = best_of(3, [&] { digest = tovrelin::strict::to_lower_hex(*tovrelin::strict::sha256_of_file(gib)); });
    std::string const command = "openssl dgst -sha256 '" + gib.string() + "' > /dev/null";
    double const openssl = best_of(3, [&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "openssl dgst failed\n");
    });

    (void)tovrelin::strict::sha256_of_file(engine);
    std::string const engine_digest = tovrelin::strict::to_lower_hex(*tovrelin::strict::sha256_of_file(engine));
    double const verify = best_of(3, [&] {
        if (!tovrelin::strict::file_matches_digest(engine, 2'000'000'000ull, engine_digest))
            std::fprintf(stderr, "the 2 GB file did not match itself\n");
    });

    std::printf("1 GiB: ours %.3f s (%.0f MiB/s), openssl dgst %.3f s (%.0f MiB/s), ratio openssl/ours %.2f (goal >= 0.9)\n",
        ours, 1024 / ours, openssl, 1024 / openssl, openssl / ours);
    std::printf("2,000,000,000-byte engine verified (size and SHA-256, file cache warm): %.3f s\n", verify);
    std::filesystem::remove(gib);
    std::filesystem::remove(engine);
    return 0;
}
