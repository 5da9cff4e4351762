#pragma once

#include <nlohmann/json.hpp>

namespace tovrelin {

// Key order is part of several contracts (error records, stored session), so
// every JSON value of the program keeps insertion order.
using Json = nlohmann::ordered_json;

}
