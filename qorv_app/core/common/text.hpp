// UTF-8 text helpers. All text is UTF-8 in std::string; lengths, indices and slices
// are counted in code points, and "white space" is one fixed set everywhere (see is_space),
// so that the profiler, the checker and the fixer agree on every text rule.
// Functions that walk code points throw qorv::DecodeError on invalid UTF-8.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::text {

// A set of ASCII characters, tested byte by byte: no byte of a longer UTF-8 character is
// ASCII, so a text holds one of them exactly when one of its bytes is one.
class AsciiSet {
public:
    constexpr explicit AsciiSet(std::string_view chars) {
        for (char c : chars) in_[static_cast<unsigned char>(c) & 0x7F] = true;
    }
    constexpr bool any_in(std::string_view s) const noexcept {
        for (char c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80 && in_[b]) return true;
        }
        return false;
    }

private:
    bool in_[128] = {};
};

// U+0009–U+000D, U+001C–U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool is_space(char32_t c);
// CJK ideographs as the text rules take them: U+3400–U+9FFF.
bool is_cjk(char32_t c);
// Value 0–9 of a Unicode decimal digit (general category Nd), else -1.
int digit_value(char32_t c);
bool is_digit(char32_t c);
// False only for code points known at a glance to be no decimal digit of any script (ASCII
// other than 0-9, and the CJK ideographs): a cheap test before a pattern that needs \d.
inline bool may_be_digit(char32_t c) { return c < 0x80 ? c >= U'0' && c <= U'9' : !is_cjk(c); }
// Unicode letter or number or '_' (the regex \w in UCP mode, near enough to a "word" char).
bool is_alnum(char32_t c);
bool is_alpha(char32_t c);

bool valid_utf8(std::string_view s);
// Every byte that starts no valid UTF-8 sequence replaced by U+FFFD; valid text unchanged.
std::string repair_utf8(std::string_view s);
// Text made safe for an XML part: invalid UTF-8 becomes U+FFFD; C0 controls other than tab,
// line feed and carriage return, and U+FFFE/U+FFFF, are removed.
std::string xml_safe(std::string_view s);
// Throws qorv::DecodeError on invalid UTF-8.
std::u32string decode(std::string_view s);
// The code point at byte s[i], moving i past it; throws qorv::DecodeError where none starts.
char32_t next_code_point(std::string_view s, std::size_t& i);
// Whether `pred` holds for a code point of the text, read as repair_utf8 reads it (a byte that
// starts no valid sequence is U+FFFD); the first that holds ends the walk.
bool any_code_point(std::string_view s, bool (*pred)(char32_t));
std::string encode(std::u32string_view s);
void append(std::string& out, char32_t c);
std::string from_cp(char32_t c);

// Number of code points.
std::size_t length(std::string_view s);
// Code points [start, stop); negative indices count from the end, out-of-range ones are
// clamped.
std::string slice(std::string_view s, long start, long stop);
std::string slice_from(std::string_view s, long start);
// Code point at index (negative counts from the end); nullopt when out of range.
std::optional<char32_t> at(std::string_view s, long index);

std::string strip(std::string_view s);
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
// Strip the given characters (each code point of `chars`) from both ends.
std::string strip_chars(std::string_view s, std::string_view chars);
std::string rstrip_chars(std::string_view s, std::string_view chars);
std::string lstrip_chars(std::string_view s, std::string_view chars);
// Split on runs of white space, dropping empty pieces.
std::vector<std::string> split_ws(std::string_view s);
// The text with every white-space code point taken out («参 考 文 献» is «参考文献»).
std::string remove_space(std::string_view s);
// Split on a literal separator, empty pieces kept; an empty sep throws qorv::ValueError.
std::vector<std::string> split(std::string_view s, std::string_view sep);
// Lines without their breaks; a break is \n \r \r\n \v \f \x1c \x1d \x1e \x85 \u2028 or \u2029.
std::vector<std::string> splitlines(std::string_view s);

// Full Unicode lower-casing (utf8proc); CJK unchanged.
std::string lower(std::string_view s);
std::string upper(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Non-empty and every code point a decimal digit.
bool all_digits(std::string_view s);
// True when any code point is a CJK ideograph.
bool has_cjk(std::string_view s);

}  // namespace qorv::text
