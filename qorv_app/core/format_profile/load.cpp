#include "qorv_app/core/format_profile/load.hpp"

#include <array>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"

namespace qorv::format_profile {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Spec keys that hold a size or a length (half-points, a size text, points, lines,
// characters, centimetres, 240ths of a line).
constexpr std::array<std::string_view, 16> LENGTH_KEYS = {
    "sz",         "size",       "before_pt", "after_pt",  "before_lines", "after_lines", "line_val",  "indent_chars",
    "hanging_chars", "hanging_cm", "top_cm", "bottom_cm", "left_cm",      "right_cm",    "header_cm", "footer_cm"};
// The lengths of one entry of "hanging_tiers".
constexpr std::array<std::string_view, 2> TIER_KEYS = {"cm", "chars"};
// The margins of the template's section, in twips, under the profile's own "page".
constexpr std::array<std::string_view, 7> PAGE_KEYS = {"top", "bottom", "left", "right", "header", "footer", "gutter"};

bool is_one_of(std::string_view key, const auto& keys) {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

// Negative as the correction reads a value («-6磅» is -6); a value it cannot read is left to
// the readers that refuse or pass over it.
bool negative(const Json& v) { return !v.is_null() && docxutils::req::lenient_double(v, 0.0) < 0.0; }

void drop_in(Json& obj, const std::string& where, bool tier, std::vector<std::string>& warnings);

void walk(Json& v, const std::string& where, bool tier, std::vector<std::string>& warnings) {
    if (v.is_object()) {
        drop_in(v, where, tier, warnings);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            walk(v[i], where + "[" + std::to_string(i) + "]", tier, warnings);
    }
}

void drop_in(Json& obj, const std::string& where, bool tier, std::vector<std::string>& warnings) {
    for (auto it = obj.begin(); it != obj.end();) {
        const std::string key = it.key();
        const std::string at = where.empty() ? key : where + "." + key;
        const bool length = is_one_of(key, LENGTH_KEYS) || (tier && is_one_of(key, TIER_KEYS)) ||
                            (where == "page" && is_one_of(key, PAGE_KEYS));
        if (length && negative(it.value())) {
            warnings.push_back("提示：格式画像中 " + at + " 的值 " + js::plain(it.value()) +
                               " 为负数，不是可用的要求，已忽略");
            it = obj.erase(it);
            continue;
        }
        walk(it.value(), at, key == "hanging_tiers", warnings);
        ++it;
    }
}

}  // namespace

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

std::vector<std::string> drop_negative_lengths(Json& profile) {
    std::vector<std::string> warnings;
    walk(profile, "", false, warnings);
    return warnings;
}

Json load_profile_file(const std::string& path) {
    const std::string data = read_profile_text(path);
    Json profile;
    try {
        profile = js::parse(data);
    } catch (const ParseError& e) {
        throw ParseError("格式画像文件不是有效的 JSON：" + path + "（" + e.what() + "）");
    }
    for (const std::string& w : drop_negative_lengths(profile)) std::cerr << w << "（" << path << "）\n";
    return profile;
}

}  // namespace qorv::format_profile
