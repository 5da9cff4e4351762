#pragma once

#include "field_fixture_client.h"

#include <string>

namespace tovrelin::test {

// Drives the GTK field application and reads its own report of its fields,
// with caret and selection in characters.
class FieldApp : public FieldFixture {
public:
    explicit FieldApp(std::string const& title = "Champs de test");
};

}
