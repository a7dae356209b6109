// Reading one template comment into a FormatSpec. Each step looks at the whole text and none
// stops the later ones; a capture that does not convert drops only the key it would set.
#include "qorv_app/core/docxutils/requirements.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

const SizeRow* size_row(std::string_view name) {
    for (const auto& row : SIZE_MAP)
        if (row.name == name) return &row;
    return nullptr;
}

std::optional<double> size_points(std::string_view text) {
    const std::string t = text::strip(text);
    if (t.empty()) return std::nullopt;
    if (const SizeRow* row = size_row(t)) return row->points;
    if (text::ends_with(t, "号"))
        if (const SizeRow* row = size_row(t.substr(0, t.size() - std::string_view("号").size()))) return row->points;
    std::string number = t;
    for (std::string_view unit : {"pt", "PT", "Pt", "磅"})
        if (text::ends_with(number, unit)) {
            number = text::rstrip(number.substr(0, number.size() - unit.size()));
            break;
        }
    const std::optional<double> v = num::parse_float(number);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

bool reads_as_size(std::string_view text) {
    if (text::strip(text).empty()) return true;
    const std::optional<double> p = size_points(text);
    return p && *p > 0;
}

namespace {

bool has(std::string_view t, std::string_view needle) { return t.find(needle) != std::string_view::npos; }

// First SIZE_ORDER name (in list order) that the text contains.
std::optional<std::string_view> first_size_name(std::string_view t) {
    for (auto name : detail::SIZE_ORDER)
        if (has(t, name)) return name;
    return std::nullopt;
}

struct SizeAt {
    std::size_t pos;        // byte position
    std::string_view name;  // the size name written there
};

// The leftmost size name in the text.
std::optional<SizeAt> earliest_size(std::string_view t) {
    std::optional<SizeAt> best;
    for (auto name : detail::SIZE_ORDER) {
        auto pos = t.find(name);
        if (pos != std::string_view::npos && (!best || pos < best->pos)) best = SizeAt{pos, name};
    }
    return best;
}

// Templates write a size with a digit as often as with a numeral («小4号», «5号字»): such a
// size is the size name it stands for. A digit that ends a longer number («12号») or a
// decimal names no size.
std::string with_size_names(std::string_view t) {
    static const rx::Regex digit_size("(?<![\\d.])(小?)(\\d)号");
    static constexpr std::string_view numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八"};
    return rx::sub_fn(
        digit_size,
        [](const rx::Match& m) {
            const std::u32string d = text::decode(m.str(2));
            const int v = d.empty() ? -1 : text::digit_value(d.front());
            if (v < 1 || v > 8) return m.str(0);
            return m.str(1) + std::string(numerals[v - 1]) + "号";
        },
        t);
}

// The known font named in the same clause as a size, after it («小四号楷体», «小3号 标宋黑体。»):
// the leftmost one before the next mark that ends a clause; none when there is none.
std::optional<std::string_view> font_after_size(std::string_view t, const SizeAt& size) {
    static const rx::Regex clause_end("[，,。．；;：:、！!？?（(\\n]");
    std::string_view clause = t.substr(size.pos + size.name.size());
    if (auto m = rx::search(clause_end, clause)) clause = clause.substr(0, m->start());
    std::optional<std::string_view> best;
    std::size_t best_pos = std::string_view::npos;
    for (auto font : detail::KNOWN_ZH_FONTS) {
        const auto pos = clause.find(font);
        if (pos < best_pos) {
            best = font;
            best_pos = pos;
        }
    }
    return best;
}

bool begins_with_requirement_word(std::string_view s) {
    static constexpr std::string_view words[] = {"加粗", "不加粗", "非加粗", "无加粗", "居中", "常规"};
    for (auto w : words)
        if (s.substr(0, w.size()) == w) return true;
    for (auto name : detail::SIZE_ORDER)
        if (s.substr(0, name.size()) == name) return true;
    return false;
}

// The marker takes up to four ideographs, so «宋体加粗» would be read as one name. When the
// capture begins with a known font name that the text follows with a requirement word, the
// font is that name (the words after it are read by the later steps anyway).
std::string marker_font(std::string_view t, std::size_t cap_start, const std::string& cap) {
    std::string_view best;
    for (const auto& name : CJK_FONT_NAMES_ZH) {
        if (name.size() >= cap.size() || name.size() <= best.size()) continue;
        if (!text::starts_with(cap, name)) continue;
        if (begins_with_requirement_word(t.substr(cap_start + name.size()))) best = name;
    }
    return best.empty() ? cap : std::string(best);
}

bool has_format_signal(std::string_view t) {
    return has(t, "号") || has(text::lower(t), "pt") || has(t, "加粗") || first_size_name(t).has_value();
}

void step_zh_font(std::string_view t, Json& spec) {
    static const rx::Regex marker("中文字体(?:为|是|[:：])\\s*([\\u4e00-\\u9fff]{1,4})");
    if (auto m = rx::search(marker, t)) {
        spec["zh_font"] = marker_font(t, m->start(1), m->str(1));
        return;
    }
    if (!has_format_signal(t)) return;
    const auto size = earliest_size(t);
    for (auto font : detail::KNOWN_ZH_FONTS) {
        const auto pos = t.find(font);
        if (pos == std::string_view::npos) continue;
        // Byte order equals character order, so byte positions compare as character ones.
        if (!size || pos < size->pos) {
            spec["zh_font"] = std::string(font);
            return;
        }
    }
    // A font named later belongs to what the text goes on to describe, except one in the
    // size's own clause: «小4号楷体» is one requirement.
    if (size)
        if (auto font = font_after_size(t, *size)) spec["zh_font"] = std::string(*font);
}

void step_en_font(std::string_view t, Json& spec) {
    static const rx::Regex marker("西文字体(?:为|是|[:：])\\s*([A-Za-z ]+?)(?:[，,。；;]|$)");
    if (auto m = rx::search(marker, t)) spec["en_font"] = text::strip(m->str(1));
}

void step_size(std::string_view t, Json& spec) {
    if (auto name = first_size_name(t)) {
        // 小七 and 小八 have no half-point value: then the text states no usable size.
        if (const SizeRow* row = size_row(*name)) {
            spec["size"] = std::string(*name);
            spec["sz"] = row->half_points;
        }
        return;
    }
    static const rx::Regex points("(\\d+(?:\\.\\d+)?)\\s*[pP][tT]");
    auto m = rx::search(points, t);
    if (!m) return;
    auto p = num::parse_float(m->str(1));
    if (!p || !std::isfinite(*p) || 2.0 * *p > 9.0e18) return;
    spec["size"] = num::fmt_g(*p) + "pt";
    spec["sz"] = num::round_to_int(2.0 * *p);
}

// «加粗» asks for bold unless 不, 非 or 无 stands right before it; a text whose every
// «加粗» is negated asks for no bold.
void step_bold(std::string_view t, Json& spec) {
    static const std::string_view word = "加粗";
    bool seen = false;
    for (auto pos = t.find(word); pos != std::string_view::npos; pos = t.find(word, pos + word.size())) {
        seen = true;
        const std::string_view before = t.substr(0, pos);
        if (!text::ends_with(before, "不") && !text::ends_with(before, "非") && !text::ends_with(before, "无")) {
            spec["bold"] = true;
            return;
        }
    }
    if (seen) spec["bold"] = false;
}

void step_outline(std::string_view t, Json& spec) {
    static const rx::Regex level("大纲级别\\s*([0-9一二三四五])\\s*级");
    if (auto m = rx::search(level, t)) {
        spec["outline_level"] = cn2int(m->str(1));
    } else if (has(t, "大纲级别正文")) {
        spec["outline_level"] = 0;
    }
}

void step_align(std::string_view t, Json& spec) {
    static const std::pair<std::string_view, const char*> table[] = {
        {"居中", "center"}, {"两端对齐", "both"}, {"左对齐", "left"}, {"右对齐", "right"},
        {"居左", "left"},   {"居右", "right"}};
    for (const auto& [word, value] : table) {
        if (has(t, word)) {
            spec["align"] = value;
            return;
        }
    }
}

void step_first_line(std::string_view t, Json& spec) {
    if (has(t, "首行缩进")) {
        static const rx::Regex chars("首行缩进\\s*(\\d+)\\s*字符");
        if (auto m = rx::search(chars, t)) {
            if (auto v = num::parse_int(m->str(1))) spec["indent_chars"] = *v;
        } else {
            spec["indent_chars"] = nullptr;
        }
        spec["indent_type"] = "first";
    } else if (has(t, "无缩进")) {
        spec["indent_chars"] = 0;
        spec["indent_type"] = "none";
    }
}

void step_hanging(std::string_view t, Json& spec) {
    static const rx::Regex cm("悬挂缩进\\s*([\\d.]+)\\s*厘米");
    static const rx::Regex chars("悬挂缩进\\s*([\\d.]+)\\s*字符");
    if (auto m = rx::search(cm, t))
        if (auto v = num::parse_float(m->str(1))) spec["hanging_cm"] = *v;
    if (auto m = rx::search(chars, t))
        if (auto v = num::parse_float(m->str(1))) spec["hanging_chars"] = *v;
}

struct Tier {
    std::int64_t digits;
    double cm;
};

// Width of the number that a capture of decimal digits writes: leading zeros do not count,
// and zero itself has one digit. Counting needs no conversion, so no width is ever too big.
std::int64_t digit_width(const std::string& digits) {
    const std::u32string cps = text::decode(digits);
    std::size_t i = 0;
    while (i < cps.size() && text::digit_value(cps[i]) == 0) ++i;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(cps.size() - i));
}

// A tier whose centimetres do not convert is left out.
std::optional<Tier> make_tier(const rx::Match& m) {
    auto cm = num::parse_float(m.str(2));
    if (!cm) return std::nullopt;
    return Tier{digit_width(m.str(1)), *cm};
}

void step_tiers(std::string_view t, Json& spec) {
    static const rx::Regex range(
        "编号\\s*(\\d+)\\s*[-~—–]\\s*(?:\\d+|以上)?\\s*悬挂缩进\\s*([\\d.]+)\\s*厘米");
    static const rx::Regex open("编号\\s*(\\d+)\\s*以上\\s*悬挂缩进\\s*([\\d.]+)\\s*厘米");
    std::vector<Tier> tiers;
    for (const auto& m : rx::finditer(range, t))
        if (auto tier = make_tier(m)) tiers.push_back(*tier);
    for (const auto& m : rx::finditer(open, t)) {
        auto tier = make_tier(m);
        if (!tier) continue;
        const bool known = std::any_of(tiers.begin(), tiers.end(),
                                       [&](const Tier& x) { return x.digits == tier->digits; });
        if (!known) tiers.push_back(*tier);
    }
    if (tiers.empty()) return;
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const Tier& a, const Tier& b) { return a.digits < b.digits; });
    Json list = Json::array();
    std::optional<std::int64_t> last;
    for (const auto& tier : tiers) {
        if (last && *last == tier.digits) continue;
        last = tier.digits;
        Json item = Json::object();
        item["digits"] = tier.digits;
        item["cm"] = tier.cm;
        list.push_back(std::move(item));
    }
    spec["hanging_tiers"] = std::move(list);
}

void step_spacing(std::string_view t, Json& spec) {
    static const rx::Regex before("段前\\s*空?\\s*(\\d+)\\s*磅");
    static const rx::Regex after("段后\\s*空?\\s*(\\d+)\\s*磅");
    static const rx::Regex both("段前段后均\\s*空?\\s*(\\d+)\\s*磅");
    if (auto m = rx::search(before, t))
        if (auto v = num::parse_int(m->str(1))) spec["before_pt"] = *v;
    if (auto m = rx::search(after, t))
        if (auto v = num::parse_int(m->str(1))) spec["after_pt"] = *v;
    if (auto m = rx::search(both, t)) {
        if (auto v = num::parse_int(m->str(1))) {
            spec["before_pt"] = *v;
            spec["after_pt"] = *v;
        }
    }
}

void line_with_value(std::string_view t, const rx::Regex& re, const char* rule, Json& spec) {
    spec["line_rule"] = rule;
    if (auto m = rx::search(re, t)) {
        if (auto v = num::parse_int(m->str(1))) spec["line_val"] = *v;
    } else {
        spec["line_val"] = nullptr;
    }
}

void step_line(std::string_view t, Json& spec) {
    static const rx::Regex exact("固定值\\s*(\\d+)\\s*磅");
    static const rx::Regex at_least("最小值\\s*(\\d+)\\s*磅");
    if (has(t, "单倍行距")) {
        spec["line_rule"] = "single";
    } else if (has(t, "固定值")) {
        line_with_value(t, exact, "exact", spec);
    } else if (has(t, "最小值")) {
        line_with_value(t, at_least, "atLeast", spec);
    }
}

void step_page_break(std::string_view t, Json& spec) {
    static const rx::Regex brk("另起.?一页|另起页|新起.?一页");
    if (rx::test(brk, t)) spec["page_break_before"] = true;
}

}  // namespace

FormatSpec parse_comment_spec(std::string_view text) {
    Json spec = Json::object();
    // Fonts are told apart by where the size stands, so both steps read the sizes alike.
    const std::string sized = with_size_names(text);
    step_zh_font(sized, spec);
    step_en_font(text, spec);
    step_size(sized, spec);
    step_bold(text, spec);
    step_outline(text, spec);
    step_align(text, spec);
    step_first_line(text, spec);
    step_hanging(text, spec);
    step_tiers(text, spec);
    step_spacing(text, spec);
    step_line(text, spec);
    step_page_break(text, spec);
    return spec;
}

}  // namespace qorv::docxutils
