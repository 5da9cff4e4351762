/*
 * Checks gl_only_in_software against fake device folders: each case creates its listed empty files
 * under a fresh temporary directory and compares the answer for a given switch value.
 */
#include "platform/linux/software_gl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tovrelin::platform::linux_gtk::gl_only_in_software;

namespace {

struct GlCase {
    std::string name;
    std::vector<std::string> devices;
    // nullptr in the cases that set no switch value.
    char const* always_software;
    bool software;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(GlCase const& value, std::ostream* out)
{
    *out << value.name;
}

class SoftwareGl : public testing::TestWithParam<GlCase> {};

TEST_P(SoftwareGl, FollowsTheDevicesAndTheMesaSwitch)
{
    GlCase const& c = GetParam();
    // The process id and case name keep parallel runs and separate cases in different folders.
    fs::path const dev = fs::path(testing::TempDir()) / ("software-gl-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(dev);
    fs::create_directories(dev);
    for (std::string const& device : c.devices) {
        fs::create_directories((dev / device).parent_path());
        std::ofstream(dev / device).put('\0');
    }
    EXPECT_EQ(gl_only_in_software(dev, c.always_software), c.software);
    fs::remove_all(dev);
}

// Only a switch of "1" forces software here; "0" and an empty string leave the answer to the
// devices, and a dri folder without a card or render node counts as no device.
INSTANTIATE_TEST_SUITE_P(Devices, SoftwareGl,
    testing::Values(GlCase { "nothing", {}, nullptr, true },
        GlCase { "render_node", { "dri/renderD128" }, nullptr, false },
        GlCase { "card_only", { "dri/card0" }, nullptr, false },
        GlCase { "other_dri_entries", { "dri/by-path/pci-0000:00:02.0-card" }, nullptr, true },
        GlCase { "nvidia", { "nvidiactl" }, nullptr, false },
        GlCase { "forced_software", { "dri/renderD128" }, "1", true },
        GlCase { "switch_off", { "dri/renderD128" }, "0", false },
        GlCase { "switch_empty", { "dri/renderD128" }, "", false }),
    [](testing::TestParamInfo<GlCase> const& test) { return test.param.name; });

}
