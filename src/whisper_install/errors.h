/*
 * Declares the engine installation's shared refusals, each with a fixed code and message, which
 * the manifest readers and checks return unchanged to their callers.
 */
#pragma once

#include "app/app_error.h"

namespace tovrelin::whisper_errors {

// The engine installation's own refusals; none carries a detail.
AppError app_data_dir_unavailable();
AppError embedded_public_key_invalid();
AppError whisper_not_installed();
AppError local_install_invalid();
AppError whisper_install_tampered();
AppError manifest_invalid();
AppError manifest_signature_malformed();
AppError manifest_signature_mismatch();
AppError manifest_artifact_invalid();
AppError variant_unknown();
AppError service_url_invalid();
AppError insecure_service_url();
AppError manifest_url_invalid();
AppError whisper_in_use_on_remove();

}
