// Reading one template comment into a FormatSpec. Each step looks at the whole text and none
// stops the later ones; a capture that does not convert drops only the key it would set.
#include "qorv_app/core/docxutils/requirements.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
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
        // «中文字体为小四号宋体»: a size first, and the font after it.
        const std::string cap = m->str(1);
        const bool sized = std::any_of(detail::SIZE_ORDER.begin(), detail::SIZE_ORDER.end(),
                                       [&](std::string_view name) { return text::starts_with(cap, name); });
        if (!sized) {
            spec["zh_font"] = marker_font(t, m->start(1), cap);
            return;
        }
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
        if (auto font = font_after_size(t, *size)) {
            spec["zh_font"] = std::string(*font);
            return;
        }
    // A clause of the first sentence that is a font's name and nothing else names the rule's
    // font («小四，宋体，…»).
    static const rx::Regex sentence_end("[；;。]");
    static const rx::Regex clause_sep("[，,、]");
    const std::string first_sentence = rx::split(sentence_end, t, 1).front();
    static const rx::Regex brackets("^[\\s（(]+|[\\s）)]+$");
    for (const std::string& clause : rx::split(clause_sep, first_sentence)) {
        const std::string c = rx::sub(brackets, "", clause);
        for (auto font : detail::KNOWN_ZH_FONTS)
            if (c == font) {
                spec["zh_font"] = std::string(font);
                return;
            }
    }
}

void step_en_font(std::string_view t, Json& spec) {
    static const rx::Regex marker("西文字体(?:为|是|[:：])\\s*([A-Za-z ]+?)(?:[，,。；;]|$)");
    if (auto m = rx::search(marker, t)) {
        spec["en_font"] = text::strip(m->str(1));
        return;
    }
    // A rule names the Latin font by its name as often as after a marker («英文用Times New
    // Roman», «（英文、数字：Times New Roman，小四）»): the first one named.
    std::optional<std::size_t> best;
    std::string_view font;
    for (std::string_view name : detail::KNOWN_EN_FONTS)
        if (const auto pos = t.find(name); pos != std::string_view::npos && (!best || pos < *best)) {
            best = pos;
            font = name;
        }
    if (best) spec["en_font"] = std::string(font);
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

// A count of characters as a rule writes it: digits, or the numerals a count of indent or
// spacing uses («两个字符», «空二格», «半行»).
std::optional<double> count_value(const std::string& s) {
    static const std::pair<std::string_view, double> numerals[] = {
        {"一", 1}, {"二", 2}, {"两", 2}, {"三", 3}, {"四", 4}, {"半", 0.5}};
    for (const auto& [w, v] : numerals)
        if (s == w) return v;
    // A whole number too large to hold converts to nothing, as a fraction that overflows does.
    if (s.find('.') == std::string::npos && !num::parse_int(s)) return std::nullopt;
    const std::optional<double> v = num::parse_float(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The text a count matches: digits with an optional fraction, or one of count_value's numerals.
#define QORV_COUNT "(\\d+(?:\\.\\d+)?|[一二两三四半])"

// A whole count as the spec holds one (2, not 2.0); a fraction as it is.
Json count_json(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<std::int64_t>(v);
    return v;
}

void step_first_line(std::string_view t, Json& spec) {
    // «首行缩进2字符», «首行缩进2个中文字符», «首行缩进两个字符»; «段落起始空两个字符»,
    // «每段开头空二格», «空2格»: a count of characters the first line is set in. A blank
    // between two things («字间空一格», «图序与图名之间空1个字符») is no indent.
    static const rx::Regex chars("首行缩进\\s*" QORV_COUNT "\\s*个?\\s*(?:中文|汉字)?\\s*(?:字符|字|格)");
    static const rx::Regex blank("空\\s*" QORV_COUNT "\\s*个?\\s*(?:中文|汉字)?\\s*(?:字符|格|字(?!间))");
    static const rx::Regex between("[间与和及]|之间|各");
    if (has(t, "首行缩进")) {
        // No count is null; a count that converts to nothing leaves the key out.
        if (auto m = rx::search(chars, t)) {
            if (const std::optional<double> v = count_value(m->str(1))) spec["indent_chars"] = count_json(*v);
        } else {
            spec["indent_chars"] = nullptr;
        }
        spec["indent_type"] = "first";
        return;
    }
    for (const rx::Match& m : rx::finditer(blank, t)) {
        // The words just before the blank say what it stands between.
        const std::u32string pre = text::decode(t.substr(0, m.start()));
        const std::string before = text::encode(std::u32string_view(pre).substr(pre.size() > 4 ? pre.size() - 4 : 0));
        if (rx::test(between, before)) continue;
        if (const std::optional<double> v = count_value(m.str(1))) {
            spec["indent_chars"] = count_json(*v);
            spec["indent_type"] = "first";
            return;
        }
    }
    if (has(t, "无缩进")) {
        spec["indent_chars"] = 0;
        spec["indent_type"] = "none";
    } else if (has(t, "顶格") && !has(t, "悬挂")) {
        // Set flush with the margin («左侧顶格书写»): no first-line indent.
        spec["indent_chars"] = 0;
        spec["indent_type"] = "none";
    }
}

void step_hanging(std::string_view t, Json& spec) {
    static const rx::Regex cm("悬挂缩进\\s*([\\d.]+)\\s*厘米");
    static const rx::Regex chars("悬挂缩进\\s*([\\d.]+)\\s*个?\\s*(?:字符|字)");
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
    static const rx::Regex both("段前\\s*[、，,和与及]?\\s*段后\\s*(?:均|各)?\\s*(?:设为|为|是)?\\s*空?\\s*(\\d+)\\s*磅");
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
    // Spacing in lines («段前0.5行», «段后1行», «段前段后各0.5行»), which Word sets as lines.
    static const rx::Regex before_lines("段前\\s*(?:设为|为|是|空)?\\s*" QORV_COUNT "\\s*行");
    static const rx::Regex after_lines("段后\\s*(?:设为|为|是|空)?\\s*" QORV_COUNT "\\s*行");
    static const rx::Regex both_lines("段前\\s*[、，,和与及]?\\s*段后\\s*(?:均|各)?\\s*(?:设为|为|是|空)?\\s*" QORV_COUNT "\\s*行");
    // No lines is no space, in points as in lines: «段前段后0行» is 0 points.
    auto lines = [&](const rx::Regex& re, std::initializer_list<std::pair<const char*, const char*>> keys) {
        if (auto m = rx::search(re, t))
            if (const std::optional<double> v = count_value(m->str(1)))
                for (const auto& [lines_key, pt_key] : keys) {
                    if (*v == 0) {
                        js::erase(spec, lines_key);
                        spec[pt_key] = 0;
                    } else {
                        spec[lines_key] = *v;
                    }
                }
    };
    lines(before_lines, {{"before_lines", "before_pt"}});
    lines(after_lines, {{"after_lines", "after_pt"}});
    lines(both_lines, {{"before_lines", "before_pt"}, {"after_lines", "after_pt"}});
}

// A number of points or a multiple as a rule writes it, and the upper end of a range after it
// («18~22», «1.25～1.5», «18至22»).
#define QORV_NUMBER "(\\d+(?:\\.\\d+)?)"
#define QORV_RANGE QORV_NUMBER "(?:\\s*(?:[~～\\-—–]|至|到)\\s*" QORV_NUMBER ")?"

// line_val (and line_val_max for a range) from groups 1 and 2 of m, each × scale.
void line_values(const rx::Match& m, double scale, Json& spec) {
    const std::optional<double> lo = count_value(m.str(1));
    if (!lo || !std::isfinite(*lo)) return;
    // A value past any integer is no spacing a rule states: the text gives none.
    auto value = [&](double v) -> std::optional<Json> {
        const double x = v * scale;
        if (!std::isfinite(x) || std::fabs(x) >= 9.0e18) return std::nullopt;
        return scale == 1 ? count_json(x) : Json(num::round_to_int(x));
    };
    const std::optional<Json> low = value(*lo);
    if (!low) return;
    spec["line_val"] = *low;
    if (m.matched(2))
        if (const std::optional<double> hi = count_value(m.str(2)); hi && *hi > *lo)
            if (const std::optional<Json> high = value(*hi)) spec["line_val_max"] = *high;
}

void line_with_value(std::string_view t, const rx::Regex& re, const char* rule, Json& spec) {
    spec["line_rule"] = rule;
    if (auto m = rx::search(re, t)) {
        line_values(*m, 1, spec);
    } else {
        spec["line_val"] = nullptr;
    }
}

void step_line(std::string_view t, Json& spec) {
    static const rx::Regex exact("固定(?:值|行距)\\s*(?:为|是|设为|[:：])?\\s*" QORV_RANGE "\\s*磅");
    static const rx::Regex at_least("最小值\\s*" QORV_RANGE "\\s*磅");
    // A multiple of single spacing: «1.5倍行距», «固定1.25倍行距», «1.25~1.5倍», «行距为1.5倍»,
    // «多倍行距1.25»; in 240ths of a line. Points after «行距» are an exact spacing («行距22磅»).
    static const rx::Regex multiple_after(QORV_RANGE "\\s*倍(?:行距|行间距)");
    static const rx::Regex multiple_before("(?:行距|行间距)\\s*(?:均|统一)?\\s*(?:为|是|设为|[:：])?\\s*" QORV_RANGE "\\s*倍");
    static const rx::Regex multiple_word("多倍行距\\s*(?:为|是|设为|[:：])?\\s*" QORV_RANGE "(?![\\d.]|\\s*磅)");
    static const rx::Regex points("(?:行距|行间距)\\s*(?:均|统一)?\\s*(?:为|是|设为|[:：])?\\s*" QORV_RANGE "\\s*磅");
    // The spacing the text states first: a later one is about something else («固定行距20磅，
    // 如果…请选择…中的单倍行距»).
    std::size_t best = std::string_view::npos;
    std::function<void()> apply;
    auto consider = [&](std::size_t at, std::function<void()> f) {
        if (at < best) best = at, apply = std::move(f);
    };
    consider(t.find("单倍行距"), [&] { spec["line_rule"] = "single"; });
    // «固定行距» states points only with them («固定行距1.5倍» is a multiple).
    std::size_t fixed = t.find("固定值");
    if (const std::size_t at = t.find("固定行距"); at < fixed && rx::match(exact, t.substr(at))) fixed = at;
    if (fixed != std::string_view::npos) consider(fixed, [&, fixed] { line_with_value(t.substr(fixed), exact, "exact", spec); });
    if (const std::size_t at = t.find("最小值"); at != std::string_view::npos)
        consider(at, [&, at] { line_with_value(t.substr(at), at_least, "atLeast", spec); });
    consider(t.find("双倍行距"), [&] {
        spec["line_rule"] = "auto";
        spec["line_val"] = 480;
    });
    struct Stated {
        const rx::Regex& re;
        const char* rule;
        double scale;
    };
    for (const Stated& s : {Stated{multiple_after, "auto", 240}, Stated{points, "exact", 1},
                            Stated{multiple_before, "auto", 240}, Stated{multiple_word, "auto", 240}})
        if (auto m = rx::search(s.re, t))
            consider(m->start(), [&spec, m, s] {
                spec["line_rule"] = s.rule;
                line_values(*m, s.scale, spec);
            });
    if (apply) apply();
    if (js::get(spec, "line_rule") && !js::get(spec, "line_val") && js::text_at(spec, "line_rule") == "auto")
        js::erase(spec, "line_rule");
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
