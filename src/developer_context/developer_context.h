#pragma once

#include "app/feature.h"
#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace tovrelin::developer_context {

// How old a snapshot may be and still count.
inline constexpr std::int64_t freshness_seconds = 300;

// The instant of a snapshot's createdAt in Unix seconds, or none when the
// text does not follow the date-time form the editor bridge writes
// (YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z, ±HH[:]MM or nothing).
std::optional<std::int64_t> parse_created_at(std::string_view text);

// The snapshot at `file` while it is fresh at `now_seconds`; null when the
// file is absent, stale or without a valid createdAt.
Result<Json> read_developer_context(std::filesystem::path const& file, std::int64_t now_seconds);

// Owner of read_developer_context (at once, on the serial command thread).
// The editor extension writes the snapshot; the program never does.
class DeveloperContextFeature final : public Feature {
public:
    DeveloperContextFeature(CommandRegistry& registry, std::filesystem::path snapshot_file, std::function<std::int64_t()> now_seconds);

private:
    std::filesystem::path m_file;
    std::function<std::int64_t()> m_now_seconds;
};

// The system clock in Unix seconds; before 1970 counts as 0.
std::int64_t system_now_seconds();

}
