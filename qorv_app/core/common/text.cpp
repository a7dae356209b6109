// UTF-8 text helpers with the fixed white-space set and full case mapping.
#include "qorv_app/core/common/text.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utf8proc.h>

#include "qorv_app/core/common/errors.hpp"

namespace qorv::text {

namespace {

// Decodes the code point at s[i] and moves i past it. Overlong forms, surrogates and
// values beyond U+10FFFF are refused, as a strict UTF-8 decoder does.
char32_t next_cp(std::string_view s, std::size_t& i) {
    // Most of a thesis's marks and every ASCII letter are one byte: their code point is the byte.
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
        ++i;
        return b;
    }
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0 || cp < 0) {
        throw DecodeError("文本不是有效的 UTF-8（第 " + std::to_string(i) + " 字节）");
    }
    i += static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

utf8proc_category_t category(char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// Byte offset of code-point index `idx` (0 <= idx; past the end gives s.size()).
std::size_t byte_of(std::string_view s, std::size_t idx) {
    std::size_t i = 0;
    while (idx > 0 && i < s.size()) {
        next_cp(s, i);
        --idx;
    }
    return i;
}

// A slice index made absolute (a negative one counts from the end), then clamped to 0..n.
std::size_t clamp_index(long idx, std::size_t n) {
    if (idx < 0) {
        idx += static_cast<long>(n);
        return idx < 0 ? 0 : static_cast<std::size_t>(idx);
    }
    return std::min(static_cast<std::size_t>(idx), n);
}

// Code points whose full upper-case form is more than one code point (Unicode special casing,
// unconditional mappings); utf8proc only knows the one-to-one mappings.
struct MultiUpper {
    char32_t c;
    char32_t m[3];
};
constexpr MultiUpper kMultiUpper[] = {
    {0xDF, {0x53, 0x53, 0x0}}, {0x149, {0x2BC, 0x4E, 0x0}}, {0x1F0, {0x4A, 0x30C, 0x0}}, {0x390, {0x399, 0x308, 0x301}},
    {0x3B0, {0x3A5, 0x308, 0x301}}, {0x587, {0x535, 0x552, 0x0}}, {0x1E96, {0x48, 0x331, 0x0}}, {0x1E97, {0x54, 0x308, 0x0}},
    {0x1E98, {0x57, 0x30A, 0x0}}, {0x1E99, {0x59, 0x30A, 0x0}}, {0x1E9A, {0x41, 0x2BE, 0x0}}, {0x1F50, {0x3A5, 0x313, 0x0}},
    {0x1F52, {0x3A5, 0x313, 0x300}}, {0x1F54, {0x3A5, 0x313, 0x301}}, {0x1F56, {0x3A5, 0x313, 0x342}}, {0x1F80, {0x1F08, 0x399, 0x0}},
    {0x1F81, {0x1F09, 0x399, 0x0}}, {0x1F82, {0x1F0A, 0x399, 0x0}}, {0x1F83, {0x1F0B, 0x399, 0x0}}, {0x1F84, {0x1F0C, 0x399, 0x0}},
    {0x1F85, {0x1F0D, 0x399, 0x0}}, {0x1F86, {0x1F0E, 0x399, 0x0}}, {0x1F87, {0x1F0F, 0x399, 0x0}}, {0x1F88, {0x1F08, 0x399, 0x0}},
    {0x1F89, {0x1F09, 0x399, 0x0}}, {0x1F8A, {0x1F0A, 0x399, 0x0}}, {0x1F8B, {0x1F0B, 0x399, 0x0}}, {0x1F8C, {0x1F0C, 0x399, 0x0}},
    {0x1F8D, {0x1F0D, 0x399, 0x0}}, {0x1F8E, {0x1F0E, 0x399, 0x0}}, {0x1F8F, {0x1F0F, 0x399, 0x0}}, {0x1F90, {0x1F28, 0x399, 0x0}},
    {0x1F91, {0x1F29, 0x399, 0x0}}, {0x1F92, {0x1F2A, 0x399, 0x0}}, {0x1F93, {0x1F2B, 0x399, 0x0}}, {0x1F94, {0x1F2C, 0x399, 0x0}},
    {0x1F95, {0x1F2D, 0x399, 0x0}}, {0x1F96, {0x1F2E, 0x399, 0x0}}, {0x1F97, {0x1F2F, 0x399, 0x0}}, {0x1F98, {0x1F28, 0x399, 0x0}},
    {0x1F99, {0x1F29, 0x399, 0x0}}, {0x1F9A, {0x1F2A, 0x399, 0x0}}, {0x1F9B, {0x1F2B, 0x399, 0x0}}, {0x1F9C, {0x1F2C, 0x399, 0x0}},
    {0x1F9D, {0x1F2D, 0x399, 0x0}}, {0x1F9E, {0x1F2E, 0x399, 0x0}}, {0x1F9F, {0x1F2F, 0x399, 0x0}}, {0x1FA0, {0x1F68, 0x399, 0x0}},
    {0x1FA1, {0x1F69, 0x399, 0x0}}, {0x1FA2, {0x1F6A, 0x399, 0x0}}, {0x1FA3, {0x1F6B, 0x399, 0x0}}, {0x1FA4, {0x1F6C, 0x399, 0x0}},
    {0x1FA5, {0x1F6D, 0x399, 0x0}}, {0x1FA6, {0x1F6E, 0x399, 0x0}}, {0x1FA7, {0x1F6F, 0x399, 0x0}}, {0x1FA8, {0x1F68, 0x399, 0x0}},
    {0x1FA9, {0x1F69, 0x399, 0x0}}, {0x1FAA, {0x1F6A, 0x399, 0x0}}, {0x1FAB, {0x1F6B, 0x399, 0x0}}, {0x1FAC, {0x1F6C, 0x399, 0x0}},
    {0x1FAD, {0x1F6D, 0x399, 0x0}}, {0x1FAE, {0x1F6E, 0x399, 0x0}}, {0x1FAF, {0x1F6F, 0x399, 0x0}}, {0x1FB2, {0x1FBA, 0x399, 0x0}},
    {0x1FB3, {0x391, 0x399, 0x0}}, {0x1FB4, {0x386, 0x399, 0x0}}, {0x1FB6, {0x391, 0x342, 0x0}}, {0x1FB7, {0x391, 0x342, 0x399}},
    {0x1FBC, {0x391, 0x399, 0x0}}, {0x1FC2, {0x1FCA, 0x399, 0x0}}, {0x1FC3, {0x397, 0x399, 0x0}}, {0x1FC4, {0x389, 0x399, 0x0}},
    {0x1FC6, {0x397, 0x342, 0x0}}, {0x1FC7, {0x397, 0x342, 0x399}}, {0x1FCC, {0x397, 0x399, 0x0}}, {0x1FD2, {0x399, 0x308, 0x300}},
    {0x1FD3, {0x399, 0x308, 0x301}}, {0x1FD6, {0x399, 0x342, 0x0}}, {0x1FD7, {0x399, 0x308, 0x342}}, {0x1FE2, {0x3A5, 0x308, 0x300}},
    {0x1FE3, {0x3A5, 0x308, 0x301}}, {0x1FE4, {0x3A1, 0x313, 0x0}}, {0x1FE6, {0x3A5, 0x342, 0x0}}, {0x1FE7, {0x3A5, 0x308, 0x342}},
    {0x1FF2, {0x1FFA, 0x399, 0x0}}, {0x1FF3, {0x3A9, 0x399, 0x0}}, {0x1FF4, {0x38F, 0x399, 0x0}}, {0x1FF6, {0x3A9, 0x342, 0x0}},
    {0x1FF7, {0x3A9, 0x342, 0x399}}, {0x1FFC, {0x3A9, 0x399, 0x0}}, {0xFB00, {0x46, 0x46, 0x0}}, {0xFB01, {0x46, 0x49, 0x0}},
    {0xFB02, {0x46, 0x4C, 0x0}}, {0xFB03, {0x46, 0x46, 0x49}}, {0xFB04, {0x46, 0x46, 0x4C}}, {0xFB05, {0x53, 0x54, 0x0}},
    {0xFB06, {0x53, 0x54, 0x0}}, {0xFB13, {0x544, 0x546, 0x0}}, {0xFB14, {0x544, 0x535, 0x0}}, {0xFB15, {0x544, 0x53B, 0x0}},
    {0xFB16, {0x54E, 0x546, 0x0}}, {0xFB17, {0x544, 0x53D, 0x0}}
};

// "Cased" and "case-ignorable" in the sense of the Final_Sigma rule, from the general
// category and the case mappings that utf8proc has.
bool is_cased(char32_t c) {
    const auto cat = category(c);
    if (cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL ||
        cat == UTF8PROC_CATEGORY_LT) {
        return true;
    }
    const auto i = static_cast<utf8proc_int32_t>(c);
    return utf8proc_tolower(i) != i || utf8proc_toupper(i) != i;
}

bool is_case_ignorable(char32_t c) {
    switch (c) {
    case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF:
    case 0xB4: case 0xB7: case 0xB8: case 0x387: case 0x5F4: case 0x2018: case 0x2019:
    case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07:
    case 0xFF0E: case 0xFF1A:
        return true;
    default:
        break;
    }
    const auto cat = category(c);
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME ||
           cat == UTF8PROC_CATEGORY_CF || cat == UTF8PROC_CATEGORY_LM ||
           cat == UTF8PROC_CATEGORY_SK;
}

// Capital sigma lower-cases to final sigma when a cased letter precedes it and none
// follows it (case-ignorable characters in between are skipped).
char32_t lower_sigma(const std::u32string& u, std::size_t i) {
    std::size_t j = i;
    while (j > 0 && is_case_ignorable(u[j - 1])) --j;
    if (j == 0 || !is_cased(u[j - 1])) return 0x3C3;
    j = i + 1;
    while (j < u.size() && is_case_ignorable(u[j])) ++j;
    return (j < u.size() && is_cased(u[j])) ? 0x3C3 : 0x3C2;
}

template <class Pred>
std::string strip_if(std::string_view s, bool left, bool right, Pred pred) {
    std::size_t b = 0;
    std::size_t e = s.size();
    if (left) {
        while (b < e) {
            std::size_t i = b;
            if (!pred(next_cp(s, i))) break;
            b = i;
        }
    }
    if (right) {
        while (e > b) {
            // Step back to the lead byte of the last code point.
            std::size_t k = e - 1;
            while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
            std::size_t i = k;
            if (!pred(next_cp(s, i)) || i != e) break;
            e = k;
        }
    }
    return std::string(s.substr(b, e - b));
}

std::vector<char32_t> char_set(std::string_view chars) {
    const auto u = decode(chars);
    return {u.begin(), u.end()};
}

}  // namespace

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_cjk(char32_t c) { return c >= 0x3400 && c <= 0x9FFF; }

int digit_value(char32_t c) {
    if (c > 0x10FFFF || category(c) != UTF8PROC_CATEGORY_ND) return -1;
    // Decimal digits come in contiguous runs of ten, 0 to 9 (some blocks hold several
    // runs back to back, e.g. the mathematical digits U+1D7CE–U+1D7FF), so the value is
    // the distance from the start of the whole run, modulo ten.
    char32_t start = c;
    while (start > 0 && c - start < 100 && category(start - 1) == UTF8PROC_CATEGORY_ND) --start;
    return static_cast<int>((c - start) % 10);
}

bool is_digit(char32_t c) { return c <= 0x10FFFF && category(c) == UTF8PROC_CATEGORY_ND; }

bool is_alpha(char32_t c) {
    if (c > 0x10FFFF) return false;
    const auto cat = category(c);
    return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

bool is_alnum(char32_t c) {
    if (c == U'_') return true;
    if (c > 0x10FFFF) return false;
    const auto cat = category(c);
    return (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
           (cat >= UTF8PROC_CATEGORY_ND && cat <= UTF8PROC_CATEGORY_NO);
}

bool valid_utf8(std::string_view s) {
    try {
        for (std::size_t i = 0; i < s.size();) next_cp(s, i);
    } catch (const DecodeError&) {
        return false;
    }
    return true;
}

std::string repair_utf8(std::string_view s) {
    // Runs of valid text are copied whole; ASCII needs no decoding.
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    std::size_t run = 0;  // start of the valid run not yet copied
    for (std::size_t i = 0; i < s.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        if (n > 0) {
            i += static_cast<std::size_t>(n);
            continue;
        }
        out.append(s.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        run = ++i;
    }
    out.append(s.data() + run, s.size() - run);
    return out;
}

std::string xml_safe(std::string_view s) {
    const std::string valid = repair_utf8(s);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either.
        if (c == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(valid[i + 2]) == 0xBE || static_cast<unsigned char>(valid[i + 2]) == 0xBF)) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

char32_t next_code_point(std::string_view s, std::size_t& i) { return next_cp(s, i); }

bool any_code_point(std::string_view s, bool (*pred)(char32_t)) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        if (p[i] < 0x80) {
            if (pred(p[i++])) return true;
            continue;
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        if (n <= 0) {
            if (pred(0xFFFD)) return true;
            ++i;
            continue;
        }
        if (pred(static_cast<char32_t>(cp))) return true;
        i += static_cast<std::size_t>(n);
    }
    return false;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(next_cp(s, i));
    return out;
}

void append(std::string& out, char32_t c) {
    if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04lX", static_cast<unsigned long>(c));
        throw DecodeError(std::string("无效的 Unicode 码位 ") + buf);
    }
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append(out, c);
    return out;
}

std::string from_cp(char32_t c) {
    std::string out;
    append(out, c);
    return out;
}

std::size_t length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) next_cp(s, i);
    return n;
}

std::string slice(std::string_view s, long start, long stop) {
    const bool need_len = start < 0 || stop < 0;
    const std::size_t n = need_len ? length(s) : 0;
    std::size_t b = need_len ? clamp_index(start, n) : static_cast<std::size_t>(start);
    std::size_t e = need_len ? clamp_index(stop, n) : static_cast<std::size_t>(stop);
    if (b >= e) return {};
    const std::size_t bb = byte_of(s, b);
    const std::size_t eb = bb + byte_of(s.substr(bb), e - b);
    return std::string(s.substr(bb, eb - bb));
}

std::string slice_from(std::string_view s, long start) {
    std::size_t b = start < 0 ? clamp_index(start, length(s)) : static_cast<std::size_t>(start);
    return std::string(s.substr(byte_of(s, b)));
}

std::optional<char32_t> at(std::string_view s, long index) {
    if (index < 0) {
        const auto u = decode(s);
        const long k = static_cast<long>(u.size()) + index;
        if (k < 0) return std::nullopt;
        return u[static_cast<std::size_t>(k)];
    }
    std::size_t i = byte_of(s, static_cast<std::size_t>(index));
    if (i >= s.size()) return std::nullopt;
    return next_cp(s, i);
}

std::string strip(std::string_view s) { return strip_if(s, true, true, is_space); }
std::string lstrip(std::string_view s) { return strip_if(s, true, false, is_space); }
std::string rstrip(std::string_view s) { return strip_if(s, false, true, is_space); }

std::string strip_chars(std::string_view s, std::string_view chars) {
    const auto set = char_set(chars);
    return strip_if(s, true, true,
                    [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}
std::string rstrip_chars(std::string_view s, std::string_view chars) {
    const auto set = char_set(chars);
    return strip_if(s, false, true,
                    [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}
std::string lstrip_chars(std::string_view s, std::string_view chars) {
    const auto set = char_set(chars);
    return strip_if(s, true, false,
                    [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}

std::string remove_space(std::string_view s) {
    // The bytes of every code point kept, as they stand: valid UTF-8 encodes each one way.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t b = i;
        if (!is_space(next_cp(s, i))) out.append(s.data() + b, i - b);
    }
    return out;
}

std::vector<std::string> split_ws(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    std::size_t word = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t at_i = i;
        const char32_t c = next_cp(s, i);
        if (is_space(c)) {
            if (word != std::string_view::npos) {
                out.emplace_back(s.substr(word, at_i - word));
                word = std::string_view::npos;
            }
        } else if (word == std::string_view::npos) {
            word = at_i;
        }
    }
    if (word != std::string_view::npos) out.emplace_back(s.substr(word));
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
    if (sep.empty()) throw ValueError("空的分隔符");
    std::vector<std::string> out;
    std::size_t b = 0;
    for (std::size_t k = s.find(sep); k != std::string_view::npos; k = s.find(sep, b)) {
        out.emplace_back(s.substr(b, k - b));
        b = k + sep.size();
    }
    out.emplace_back(s.substr(b));
    return out;
}

std::vector<std::string> splitlines(std::string_view s) {
    std::vector<std::string> out;
    std::size_t b = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at_i = i;
        const char32_t c = next_cp(s, i);
        const bool boundary = (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) ||
                              c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!boundary) continue;
        out.emplace_back(s.substr(b, at_i - b));
        if (c == U'\r' && i < s.size() && s[i] == '\n') ++i;
        b = i;
    }
    if (b < s.size()) out.emplace_back(s.substr(b));
    return out;
}

namespace {

// Lower-casing with the context of each capital sigma.
std::string lower_with_sigma(std::string_view s) {
    const auto u = decode(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char32_t c = u[i];
        if (c == 0x130) {  // İ: full lower case is i + combining dot above
            out += 'i';
            append(out, 0x307);
        } else if (c == 0x3A3) {
            append(out, lower_sigma(u, i));
        } else {
            append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return out;
}

}  // namespace

std::string lower(std::string_view s) {
    // One pass over the bytes: ASCII folds in place, a code point its mapping leaves alone keeps
    // its bytes; only a capital sigma needs its neighbours (lower_with_sigma).
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        const std::size_t b = i;
        const char32_t c = next_cp(s, i);
        if (c == 0x3A3) return lower_with_sigma(s);
        if (c == 0x130) {  // İ: full lower case is i + combining dot above
            out += 'i';
            append(out, 0x307);
            continue;
        }
        const auto l = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
        if (l == c)
            out.append(s.data() + b, i - b);
        else
            append(out, l);
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_cp(s, i);
        const auto it = std::lower_bound(std::begin(kMultiUpper), std::end(kMultiUpper), c,
                                         [](const MultiUpper& m, char32_t v) { return m.c < v; });
        if (it != std::end(kMultiUpper) && it->c == c) {
            for (char32_t m : it->m) {
                if (m != 0) append(out, m);
            }
        } else {
            append(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool contains(std::string_view s, std::string_view needle) {
    return s.find(needle) != std::string_view::npos;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    if (from.empty()) {
        // An empty `from` matches between all code points and at both ends.
        out.append(to);
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t b = i;
            next_cp(s, i);
            out.append(s.substr(b, i - b));
            out.append(to);
        }
        return out;
    }
    std::size_t b = 0;
    for (std::size_t k = s.find(from); k != std::string_view::npos; k = s.find(from, b)) {
        out.append(s.substr(b, k - b));
        out.append(to);
        b = k + from.size();
    }
    out.append(s.substr(b));
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size();) {
        if (!is_digit(next_cp(s, i))) return false;
    }
    return true;
}

bool has_cjk(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (is_cjk(next_cp(s, i))) return true;
    }
    return false;
}

}  // namespace qorv::text
