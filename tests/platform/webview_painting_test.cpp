/*
 * Checks has_gpu_render_node against a fake dri folder, built under a per-process temporary root
 * that SetUp clears and recreates and TearDown removes.
 */
#include "platform/webview_painting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DeviceFolder {
    char const* name;
    std::vector<std::string> nodes; // empty with `exists` false: no folder at all
    bool exists;
    bool renders;
};

class GpuDevices : public testing::TestWithParam<DeviceFolder> {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes from sharing a root.
        m_root = fs::temp_directory_path() / ("tovrelin-gpu-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_P(GpuDevices, OnlyARenderNodeMeansTheGpuPaints)
{
    DeviceFolder const& folder = GetParam();
    fs::path const devices = m_root / "dri";
    // When exists is false, no dri folder is created at all.
    if (folder.exists) {
        fs::create_directories(devices);
        for (std::string const& node : folder.nodes)
            std::ofstream(devices / node) << "";
    }
    EXPECT_EQ(tovrelin::platform::has_gpu_render_node(devices), folder.renders);
}

// A card node alone answers false; a renderD node answers true, with or without a card node beside
// it.
INSTANTIATE_TEST_SUITE_P(Cases, GpuDevices,
    testing::Values(DeviceFolder { "no_folder", {}, false, false }, DeviceFolder { "empty", {}, true, false }, DeviceFolder { "display_only", { "card0" }, true, false },
        DeviceFolder { "render_node", { "card0", "renderD128" }, true, true }, DeviceFolder { "render_node_alone", { "renderD129" }, true, true }),
    [](testing::TestParamInfo<DeviceFolder> const& param_info) { return std::string(param_info.param.name); });

}
