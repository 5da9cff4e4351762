#pragma once

#include "platform/webview_host.h"

#include <webkit2/webkit2.h>

#include <vector>

namespace tovrelin::platform {

// GTK thread, before the first view loads. Allows each certificate for its
// host once GIO verifies it against its authority for that host; a
// certificate that fails is left out and logged.
void allow_tls_certificates(WebKitWebContext* context, std::vector<TlsAllowance> const& allowances);

}
