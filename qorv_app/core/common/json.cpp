// Record helpers over ordered_json, and a writer of indented JSON text with non-ASCII
// characters as themselves: numbers keep their int/float kind and floats are written in
// their shortest round-trip form ("2.0", "0.1", "1e+16").
#include "qorv_app/core/common/json.hpp"

#include <cmath>
#include <cstdio>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::js {

namespace {

// The whole string is checked before a byte is appended, and keys go through here as well as
// values, so one bad byte anywhere in a record makes the entire dump throw.
void write_string(std::string& out, const std::string& s) {
    if (!text::valid_utf8(s)) throw DecodeError("JSON 字符串不是有效的 UTF-8");
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte of a multi-byte character is negative and would pass the c
        // < 0x20 test below; as unsigned it is at least 0x80 and is copied through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Non-finite values are caught before num::repr, which would spell them "nan" and "inf". The words
// written here are outside the JSON grammar, so parse rejects a text that holds them.
void write_float(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
    } else {
        out += num::repr(v);
    }
}

// indent < 0: one line with ", " and ": " separators.
void write(std::string& out, const Json& j, int indent, int level) {
    // Starts a new line at nesting level lv; with indent 2, level 3 gets six spaces. In one-line
    // mode it adds nothing.
    auto newline = [&](int lv) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(lv), ' ');
    };
    const char* item_sep = indent < 0 ? ", " : ",";
    switch (j.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(j.get<std::int64_t>()); break;
    // Kept apart from the signed case because values above INT64_MAX are held as unsigned and
    // would turn negative if read as int64.
    case Json::value_t::number_unsigned: out += std::to_string(j.get<std::uint64_t>()); break;
    case Json::value_t::number_float: write_float(out, j.get<double>()); break;
    case Json::value_t::string: write_string(out, j.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        // Handled early so that an empty array stays "[]" rather than being split over two lines
        // by the closing newline.
        if (j.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        bool first = true;
        for (const auto& v : j) {
            if (!first) out += item_sep;
            first = false;
            newline(level + 1);
            write(out, v, indent, level + 1);
        }
        newline(level);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (j.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        bool first = true;
        for (const auto& [k, v] : j.items()) {
            if (!first) out += item_sep;
            first = false;
            newline(level + 1);
            write_string(out, k);
            out += ": ";
            write(out, v, indent, level + 1);
        }
        newline(level);
        out += '}';
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        throw Error("JSON 值无法写出：二进制或已丢弃的值");
    }
}

}  // namespace

// The members of an ordered object are a vector in written order: scanned in place, without
// a key string made for every look-up (records are read this way many times over).
const Json* get(const Json& j, std::string_view key) {
    // get_ptr yields nullptr for any value that is not an object, so callers need no type check
    // first.
    const auto* members = j.get_ptr<const Json::object_t*>();
    if (members == nullptr) return nullptr;
    for (const auto& [k, v] : *members)
        if (k == key) return &v;
    return nullptr;
}

// The pointer leads into the object's own vector, so the value can be changed in place; adding or
// erasing a member of that object may leave the pointer dangling.
Json* get(Json& j, std::string_view key) {
    auto* members = j.get_ptr<Json::object_t*>();
    if (members == nullptr) return nullptr;
    for (auto& [k, v] : *members)
        if (k == key) return &v;
    return nullptr;
}

bool present(const Json& j, std::string_view key) {
    const Json* v = get(j, key);
    return v && !v->is_null();
}

const Json& empty_object() {
    static const Json e = Json::object();
    return e;
}

// Only emptiness counts for texts and containers: "0", "false" and [null] are all true.
bool truthy(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return v.get<double>() != 0.0;  // NaN is true
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: return !v.empty();
    case Json::value_t::discarded: return false;
    }
    return false;
}

bool truthy_at(const Json& j, std::string_view key) {
    const Json* v = get(j, key);
    return v && truthy(*v);
}

bool nonempty_text(const Json& j, std::string_view key) {
    const Json* v = get(j, key);
    return v && v->is_string() && !v->get_ref<const std::string&>().empty();
}

// An empty string comes back as an engaged optional holding "", unlike nonempty_text, which
// reports false for it.
std::optional<std::string> text_at(const Json& j, std::string_view key) {
    const Json* v = get(j, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

void set(Json& j, std::string_view key, Json value) {
    // A default-constructed Json is null, so a record can be built from nothing by calling set;
    // any other non-object is refused rather than replaced.
    if (j.is_null()) j = Json::object();
    if (!j.is_object()) throw Error("JSON 值不是对象，无法设置键 " + std::string(key));
    j[std::string(key)] = std::move(value);
}

// Later members move up and keep their order. A missing key or a non-object is silently left as it
// is.
void erase(Json& j, std::string_view key) {
    if (j.is_object()) j.erase(std::string(key));
}

std::string dump(const Json& j, int indent) {
    std::string out;
    // The text grows in a local string, so when write throws, the partial output is dropped with
    // it.
    write(out, j, indent, 0);
    return out;
}

Json parse(std::string_view text) {
    // The callback sees each container as it opens, at the depth of its parent: refusing
    // there stops the parse before anything deeper is built.
    const Json::parser_callback_t depth_guard = [](int depth, Json::parse_event_t event, Json&) {
        // The outermost container opens at depth 0, so 1000 nested arrays (depths 0 to 999) pass
        // and the 1001st, at depth 1000, is refused.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= MAX_DEPTH)
            throw ParseError("JSON 解析失败：嵌套过深（超过 " + std::to_string(MAX_DEPTH) + " 层）");
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), depth_guard);
    } catch (const nlohmann::json::exception& e) {
        throw ParseError(std::string("JSON 解析失败：") + e.what());
    }
}

std::string plain(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Must precede the is_number_integer test, which is also true for unsigned values: read as
    // int64, 18446744073709551615 would come out as "-1".
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return num::to_text(v.get<std::int64_t>());
    if (v.is_number_float()) return num::repr(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "None";
    // Inside a container the JSON spelling applies: true alone gives "True", but [true] gives
    // "[true]", and nested strings are quoted.
    return dump(v, -1);
}

}  // namespace qorv::js
