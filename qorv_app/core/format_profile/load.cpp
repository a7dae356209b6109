#include "qorv_app/core/format_profile/load.hpp"

#include <array>
#include <filesystem>
#include <string_view>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Spec keys that hold a size or a length (half-points, a size text, points, lines,
// characters, centimetres, 240ths of a line).
constexpr std::array<std::string_view, 17> LENGTH_KEYS = {
    "sz",         "size",       "before_pt", "after_pt",  "before_lines", "after_lines", "line_val",  "line_val_max",
    "indent_chars", "hanging_chars", "hanging_cm", "top_cm", "bottom_cm", "left_cm",   "right_cm",    "header_cm",
    "footer_cm"};
// The lengths of one entry of "hanging_tiers".
constexpr std::array<std::string_view, 2> TIER_KEYS = {"cm", "chars"};
// The margins of the template's section, in twips, under the profile's own "page".
constexpr std::array<std::string_view, 7> PAGE_KEYS = {"top", "bottom", "left", "right", "header", "footer", "gutter"};

bool is_one_of(std::string_view key, const auto& keys) {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

// The range Word takes under a key, and the unit the message names it in; none for a key
// without one. `obj` is the record the key stands in (a line value's unit is its rule's).
// `above_zero`: zero is out of range too (a font of no size, a line of no height).
struct Limit {
    double max;
    const char* unit;
    bool above_zero = false;
};
std::optional<Limit> limit_of(std::string_view key, const Json& obj, bool tier, bool page_setup) {
    using namespace docxutils;
    if (page_setup) return Limit{static_cast<double>(MAX_TWIPS), "缇"};
    if (tier) return key == "cm" ? Limit{MAX_CM, "厘米"} : Limit{MAX_CHARS, "字符"};
    if (key == "sz" || key == "size") return Limit{2 * MAX_SIZE_PT, "半磅", true};
    if (key == "before_pt" || key == "after_pt") return Limit{MAX_POINTS, "磅"};
    if (key == "before_lines" || key == "after_lines") return Limit{MAX_LINES, "行"};
    if (key == "indent_chars" || key == "hanging_chars") return Limit{MAX_CHARS, "字符"};
    if (text::ends_with(key, "_cm")) return Limit{MAX_CM, "厘米"};
    if (key == "line_val" || key == "line_val_max") {
        const std::optional<std::string> rule = js::text_at(obj, "line_rule");
        if (rule == "auto") return Limit{MAX_LINES * 240, "行的 1/240", true};
        if (rule == "single") return std::nullopt;
        return Limit{MAX_POINTS, "磅", rule == "exact"};
    }
    return std::nullopt;
}

// One value of a profile outside the range Word takes: where it stands (as a JSON pointer, to
// remove it, and as the message names it) and what is wrong with it.
struct RangeProblem {
    Json::json_pointer at;
    std::string message;  // «格式画像中 levels.body.indent_chars 的值 … 超出 Word 可用的范围（…）»
};

void problems_in(const Json& obj, const std::string& where, const Json::json_pointer& ptr, bool tier,
                 std::vector<RangeProblem>& out);

void walk(const Json& v, const std::string& where, const Json::json_pointer& ptr, bool tier,
          std::vector<RangeProblem>& out) {
    if (v.is_object()) {
        problems_in(v, where, ptr, tier, out);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            walk(v[i], where + "[" + std::to_string(i) + "]", ptr / i, tier, out);
    }
}

void problems_in(const Json& obj, const std::string& where, const Json::json_pointer& ptr, bool tier,
                 std::vector<RangeProblem>& out) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string key = it.key();
        const std::string at = where.empty() ? key : where + "." + key;
        const bool page_setup = where == "page" && is_one_of(key, PAGE_KEYS);
        const bool tier_key = tier && is_one_of(key, TIER_KEYS);
        const bool length = is_one_of(key, LENGTH_KEYS) || tier_key || page_setup;
        // The value as the correction reads it («-6磅» is -6); one that reads as no number (a
        // size name, a text of the wrong kind) is left to the readers that take or refuse it.
        const Json n = length ? docxutils::req::lenient_number(it.value(), Json()) : Json();
        if (!n.is_null()) {
            const double v = docxutils::req::lenient_double(n, 0.0);
            const std::string head = "格式画像中 " + at + " 的值 " + js::plain(it.value());
            const std::optional<Limit> limit = limit_of(key, obj, tier_key, page_setup);
            if (v < 0.0) {
                out.push_back({ptr / key, head + " 为负数"});
                continue;
            }
            if (limit && (v > limit->max || (limit->above_zero && v == 0.0))) {
                out.push_back({ptr / key, head + " 超出 Word 可用的范围（" + (limit->above_zero ? "须大于 0，" : "") + "最大 " +
                                              docxutils::amount_text(limit->max) + " " + limit->unit + "）"});
                continue;
            }
        }
        walk(it.value(), at, ptr / key, key == "hanging_tiers", out);
    }
}

std::vector<RangeProblem> range_problems(const Json& profile) {
    std::vector<RangeProblem> out;
    walk(profile, "", Json::json_pointer(), false, out);
    return out;
}

// ---- The kinds of a profile's parts ----------------------------------------------------------

// A value as a message quotes it: on one line, cut after 40 code points.
std::string quoted(const Json& v) {
    const std::string d = js::dump(v, -1);
    return text::length(d) > 40 ? text::slice(d, 0, 40) + "…" : d;
}

[[noreturn]] void wrong_kind(const std::string& at, const char* want, const Json& v) {
    throw ValueError("格式画像中的 " + at + " 应为" + want + "，实为" + docxutils::req::kind_name(v) + "：" + quoted(v));
}

std::string at_key(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Keys of a requirement record by the kind of value they hold. Null is «not given» for every
// key; keys not listed here are read by no stage and left alone.
constexpr std::array<std::string_view, 12> TEXT_KEYS = {"zh_font", "en_font", "align", "indent_type", "line_rule",
                                                         "style",   "format",  "styleId", "name",      "font",
                                                         "xml",     "basedOnName"};
constexpr std::array<std::string_view, 6> TRUTH_KEYS = {"bold",     "page_break_before", "from_comment",
                                                        "outline_from_comment", "en_as_zh", "from_form"};
// Multiplied by the check, so a number and nothing else.
constexpr std::array<std::string_view, 5> NUMBER_KEYS = {"indent_chars", "hanging_chars", "hanging_cm", "before_pt",
                                                         "after_pt"};
constexpr std::array<std::string_view, 2> WHOLE_KEYS = {"outline_level", "level"};

bool whole_number(const Json& v) { return v.is_number_integer(); }
bool integer_text(const Json& v) { return v.is_string() && docxutils::req::doc_int(v).has_value(); }

void check_spec(const Json& spec, const std::string& where) {
    if (spec.is_null()) return;
    if (!spec.is_object()) wrong_kind(where, "对象", spec);
    for (const auto& [key, v] : spec.items()) {
        if (v.is_null()) continue;
        const std::string at = at_key(where, key);
        if (is_one_of(key, TEXT_KEYS)) {
            if (!v.is_string()) wrong_kind(at, "文本", v);
        } else if (is_one_of(key, TRUTH_KEYS)) {
            if (!v.is_boolean()) wrong_kind(at, "真假值（true 或 false）", v);
        } else if (is_one_of(key, NUMBER_KEYS)) {
            if (!v.is_number()) wrong_kind(at, "数字", v);
        } else if (is_one_of(key, WHOLE_KEYS)) {
            if (!whole_number(v)) wrong_kind(at, "整数", v);
        } else if (key == "sz") {
            if (!whole_number(v) && !integer_text(v)) wrong_kind(at, "整数（半磅）", v);
        } else if (key == "line_val" || key == "line_val_max") {
            if (!v.is_number() && !integer_text(v)) wrong_kind(at, "数字", v);
        } else if (key == "size") {
            if (!v.is_string()) wrong_kind(at, "文本", v);
            if (!docxutils::reads_as_size(v.get_ref<const std::string&>()))
                throw ValueError("格式画像中的 " + at + " «" + v.get<std::string>() +
                                 "» 不是字号（应为「小四」这样的字号名或「12pt」这样的磅值）");
        } else if (key == docxutils::EDITED_KEY) {
            // The keys the student changed in the review dialog.
            if (!v.is_array()) wrong_kind(at, "列表", v);
            for (std::size_t i = 0; i < v.size(); ++i)
                if (!v[i].is_string()) wrong_kind(at + "[" + std::to_string(i) + "]", "文本", v[i]);
        } else if (key == "hanging_tiers") {
            if (!v.is_array()) wrong_kind(at, "列表", v);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string ti = at + "[" + std::to_string(i) + "]";
                const Json& tier = v[i];
                if (!tier.is_object()) wrong_kind(ti, "对象", tier);
                if (const Json* d = js::get(tier, "digits"); d && !d->is_null() && !whole_number(*d))
                    wrong_kind(ti + ".digits", "整数", *d);
                for (std::string_view k : TIER_KEYS)
                    if (const Json* x = js::get(tier, k); x && !x->is_null() && !x->is_number())
                        wrong_kind(at_key(ti, k), "数字", *x);
            }
        }
    }
    // A range of line spacing runs from its lower bound up (a bound below 0 is named as such by
    // the check of Word's ranges).
    if (const Json* max = js::get(spec, "line_val_max"); max && !max->is_null())
        if (const Json* min = js::get(spec, "line_val"); min && !min->is_null())
            if (const double hi = docxutils::req::lenient_double(*max, 0.0);
                hi >= 0 && hi < docxutils::req::lenient_double(*min, 0.0))
                throw ValueError("格式画像中的 " + at_key(where, "line_val_max") + " 为 " + js::plain(*max) + "，小于 " +
                                 at_key(where, "line_val") + " 的 " + js::plain(*min) + "：行距范围的上限不能小于下限");
}

// An object of requirement records (levels, spec.cats, headings), each an object or null; a
// level of headingStyles is an object or a style id, never null: the check report lists
// each level's style.
void check_spec_map(const Json& map, const std::string& where, bool style_ids) {
    if (map.is_null()) return;
    if (!map.is_object()) wrong_kind(where, "对象", map);
    for (const auto& [key, v] : map.items()) {
        if (style_ids && v.is_string()) continue;
        if (style_ids && !v.is_object()) wrong_kind(at_key(where, key), "对象或样式名", v);
        check_spec(v, at_key(where, key));
    }
}

void check_page_setup(const Json& page, const std::string& where) {
    if (page.is_null()) return;
    if (!page.is_object()) wrong_kind(where, "对象", page);
    // As the template writes them: texts (twips), or whole numbers in a profile written by hand.
    for (const auto& [key, v] : page.items())
        if (!v.is_null() && !whole_number(v) && !v.is_string()) wrong_kind(at_key(where, key), "文本（缇）", v);
}

void check_comment_page(const Json& page, const std::string& where) {
    if (page.is_null()) return;
    if (!page.is_object()) wrong_kind(where, "对象", page);
    for (const auto& [key, v] : page.items()) {
        if (v.is_null() || !text::ends_with(key, "_cm")) continue;
        const bool number = v.is_number() || (v.is_string() && num::parse_float(v.get_ref<const std::string&>()));
        if (!number) wrong_kind(at_key(where, key), "数字（厘米）", v);
    }
}

}  // namespace

void check_profile_kinds(const Json& profile) {
    if (profile.is_null()) return;
    if (!profile.is_object()) throw ValueError("格式画像应为 JSON 对象，实为" + docxutils::req::kind_name(profile) + "：" + quoted(profile));
    auto part = [&](std::string_view key) -> const Json& {
        const Json* v = js::get(profile, key);
        static const Json none;
        return v != nullptr ? *v : none;
    };
    check_spec_map(part("headings"), "headings", false);
    check_spec_map(part("headingStyles"), "headingStyles", true);
    check_spec(part("body"), "body");
    check_spec_map(part("levels"), "levels", false);
    check_page_setup(part("page"), "page");
    if (const Json& tables = part("tables"); !tables.is_null()) {
        if (!tables.is_object()) wrong_kind("tables", "对象", tables);
        if (const Json* t = js::get(tables, "threeLine"); t && !t->is_null() && !t->is_boolean())
            wrong_kind("tables.threeLine", "真假值（true 或 false）", *t);
    }
    if (const Json& refs = part("refExample"); !refs.is_null()) {
        if (!refs.is_array()) wrong_kind("refExample", "列表", refs);
        for (std::size_t i = 0; i < refs.size(); ++i)
            if (!refs[i].is_string()) wrong_kind("refExample[" + std::to_string(i) + "]", "文本", refs[i]);
    }
    // Where each level's rule comes from: a text for each (profiles written before it have none).
    if (const Json& sources = part("sources"); !sources.is_null()) {
        if (!sources.is_object()) wrong_kind("sources", "对象", sources);
        for (const auto& [key, v] : sources.items())
            if (!v.is_null() && !v.is_string()) wrong_kind(at_key("sources", key), "文本", v);
    }
    if (const Json& spec = part("spec"); !spec.is_null()) {
        if (!spec.is_object()) wrong_kind("spec", "对象", spec);
        if (const Json* page = js::get(spec, "page")) check_comment_page(*page, "spec.page");
        if (const Json* cats = js::get(spec, "cats")) check_spec_map(*cats, "spec.cats", false);
        for (std::string_view k : SPEC_CATEGORY_KEYS)
            if (const Json* c = js::get(spec, k)) check_spec(*c, "spec." + std::string(k));
    }
}

std::string read_profile_text(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    if (!ec && size > MAX_PROFILE_BYTES)
        throw ValueError("格式画像文件过大（超过 16 MiB），不是有效的画像：" + path);
    std::string data = fileio::read_all(path);
    if (data.size() > MAX_PROFILE_BYTES) throw ValueError("格式画像文件过大（超过 16 MiB），不是有效的画像：" + path);
    if (text::starts_with(data, UTF8_BOM)) data.erase(0, UTF8_BOM.size());
    if (!text::valid_utf8(data)) throw DecodeError("格式画像文件不是 UTF-8 文本：" + path);
    return data;
}

std::vector<std::string> drop_unusable_lengths(Json& profile) {
    std::vector<std::string> notices;
    for (const RangeProblem& p : range_problems(profile)) {
        notices.push_back("提示：" + p.message + "，不是可用的要求，已忽略");
        profile.at(p.at.parent_pointer()).erase(p.at.back());
    }
    return notices;
}

void check_profile_ranges(const Json& profile) {
    const std::vector<RangeProblem> found = range_problems(profile);
    if (found.empty()) return;
    std::string line;
    for (const RangeProblem& p : found) line += (line.empty() ? "" : "；") + p.message;
    throw ValueError(line + "，不是可用的要求，请改正后再用");
}

Json load_profile_file(const std::string& path) {
    const std::string data = read_profile_text(path);
    Json profile;
    try {
        profile = js::parse(data);
    } catch (const ParseError& e) {
        throw ParseError("格式画像文件不是有效的 JSON：" + path + "（" + e.what() + "）");
    }
    try {
        check_profile_kinds(profile);
        check_profile_ranges(profile);
    } catch (const ValueError& e) {
        throw ValueError(std::string(e.what()) + "（" + path + "）");
    }
    return profile;
}

}  // namespace qorv::format_profile
