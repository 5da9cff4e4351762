#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "platform/credential_store.h"

#include <memory>

namespace tovrelin::secrets {

// The account session and the named secrets, kept only in the credential
// store. Registers the six commands and the `StoredSession` reader.
class SecretsFeature final : public Feature {
public:
    SecretsFeature(CommandRegistry& registry, std::unique_ptr<platform::CredentialStore> store);

private:
    std::unique_ptr<platform::CredentialStore> m_store;
};

}
