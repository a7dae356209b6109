// Plain records for profiles and specs: nlohmann ordered_json keeps the order in which keys
// were first entered, and re-entering a key keeps its place. Never use operator[] on a record
// that is being read (it would insert null); use the helpers below.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qorv {

using Json = nlohmann::ordered_json;

namespace js {

// One shared empty object, for readers that stand in for an absent map.
const Json& empty_object();
// The member `key` of an object, or nullptr (also when j is not an object).
const Json* get(const Json& j, std::string_view key);
Json* get(Json& j, std::string_view key);
// Present and not null.
bool present(const Json& j, std::string_view key);
// Not null, false, 0, 0.0, "", [] or {}.
bool truthy(const Json& v);
bool truthy_at(const Json& j, std::string_view key);
// The member is a string that is not empty.
bool nonempty_text(const Json& j, std::string_view key);
// The member as text when it is a string, else nullopt.
std::optional<std::string> text_at(const Json& j, std::string_view key);
// Set a key (keeps its place when it exists).
void set(Json& j, std::string_view key, Json value);
// Remove a key when present.
void erase(Json& j, std::string_view key);
// A value's plain text form, as reports and messages show it: texts as they are, integers in
// decimal, other numbers in their shortest round-trip form, true/false as True/False, null as
// None, lists and maps as one-line JSON.
std::string plain(const Json& v);
// JSON text with indent 2, non-ASCII as itself, no final line feed; floats in their
// shortest round-trip form (2.0 stays "2.0"), NaN/Infinity as NaN, Infinity, -Infinity.
// indent < 0 writes one line with ", " and ": " between items.
std::string dump(const Json& j, int indent = 2);
// Deepest nesting of arrays and objects that parse accepts. Records nest a few levels; a
// limit keeps every recursive walk of a parsed value (writing, copying, comparing) within
// the stack whatever a user's file holds.
constexpr int MAX_DEPTH = 1000;
// Parse JSON text; throws qorv::ParseError with a readable message, also for nesting deeper
// than MAX_DEPTH.
Json parse(std::string_view text);

}  // namespace js
}  // namespace qorv
