// A checker for the part of JSON Schema that docs/show.schema.json uses: type,
// const, enum, minimum, required, properties, additionalProperties: false, items
// and local $ref. A keyword it does not know is a fault of its own, so the schema
// cannot lean on one that nothing checks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tooltest {

// Each place where `instance` breaks `schema` ("/properties/3/unit: ..."); empty
// when it conforms.
std::vector<std::string> SchemaFaults(const nlohmann::json& schema, const nlohmann::json& instance);

}  // namespace tooltest
