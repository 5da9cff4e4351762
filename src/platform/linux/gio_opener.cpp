#include "platform/opener.h"

#include <gio/gio.h>

namespace tovrelin::platform {

namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

std::string error_text(GError* error, char const* fallback)
{
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

class GioOpener final : public Opener {
public:
    Result<void, std::string> open_path(std::filesystem::path const& path) override
    {
        GError* raw_error = nullptr;
        std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
        std::unique_ptr<GError, GErrorFree> error(raw_error);
        if (!uri)
            return error_text(error.get(), "g_filename_to_uri failed");

        raw_error = nullptr;
        gboolean launched = g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw_error);
        error.reset(raw_error);
        if (!launched)
            return error_text(error.get(), "g_app_info_launch_default_for_uri failed");
        return {};
    }
};

}

std::unique_ptr<Opener> make_desktop_opener()
{
    return std::make_unique<GioOpener>();
}

}
