// Linked into test programs in place of the built-in manifest key.
#include "engine_test_support.h"
#include "whisper_install/manifest_key.h"

namespace tovrelin {

std::string_view embedded_manifest_key_text()
{
    static std::string const text = engine_testing::test_public_key_text();
    return text;
}

}
