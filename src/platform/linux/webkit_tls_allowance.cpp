/*
 * For each allowance, loads the certificate and its authority from files and verifies the
 * certificate for the allowance's host. Only if that passes does it let the WebKit context accept
 * the certificate for that host. GObject references live in unique_ptrs that unref them, so every
 * continue releases what was loaded.
 */
#include "platform/linux/webkit_tls_allowance.h"

#include <cstdio>
#include <memory>

namespace tovrelin::platform {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Yields an empty pointer when GIO cannot read the file, after logging its message; the GError is
// freed here.
GObjectPtr<GTlsCertificate> load(std::string const& file)
{
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(file.c_str(), &error);
    if (!certificate) {
        std::fprintf(stderr, "[webview] cannot read the certificate %s: %s\n", file.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    return GObjectPtr<GTlsCertificate>(certificate);
}

}

void allow_tls_certificates(WebKitWebContext* context, std::vector<TlsAllowance> const& allowances)
{
    for (TlsAllowance const& allowance : allowances) {
        auto certificate = load(allowance.certificate_file);
        auto authority = load(allowance.authority_file);
        if (!certificate || !authority)
            continue;
        // Port 0, because only the host name takes part in GIO's identity check.
        GObjectPtr<GSocketConnectable> identity(g_network_address_new(allowance.host.c_str(), 0));
        GTlsCertificateFlags const flags = g_tls_certificate_verify(certificate.get(), identity.get(), authority.get());
        // Any set flag rejects the certificate, whether an unknown authority, a host mismatch or
        // expiry; only zero is fully verified.
        if (flags != 0) {
            std::fprintf(stderr, "[webview] the certificate for %s is not issued by the development authority (flags %u); not allowed\n", allowance.host.c_str(), unsigned(flags));
            continue;
        }
        webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), allowance.host.c_str());
    }
}

}
