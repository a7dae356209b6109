#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/reading/rules.hpp"

namespace qorv::format_profile {

namespace {

const Json EMPTY = Json::object();

std::optional<double> as_float(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_float(v.get<std::string>());
    return std::nullopt;
}

// A size as Word names it (小四, 12.5 磅); a value that names no size as it is.
std::string pt(const Json& v) { return docxutils::size_value_words(v).value_or(js::plain(v)); }

// The margins the checks and the correction hold the thesis to (the student's, the
// comments', else the template's own page setup), in centimetres; none when none is stated.
std::optional<std::string> margins_line(const Json& profile) {
    const std::vector<docxutils::RequiredMargin> want = docxutils::required_margins(profile);
    if (want.empty()) return std::nullopt;
    std::vector<std::string> sides;
    for (const docxutils::MarginSide& side : docxutils::MARGIN_SIDES) {
        std::string v = "—";
        for (const docxutils::RequiredMargin& m : want)
            if (std::string_view(m.side.key) == side.key) {
                const std::optional<double> cm = m.from_comments ? as_float(m.stated) : std::nullopt;
                v = num::fmt_fixed(cm ? *cm : static_cast<double>(m.twips) / 567.0, 2) + "cm";
            }
        sides.push_back(std::string(side.label) + " " + v);
    }
    return "- 页边距：" + text::join(sides, " ｜ ");
}

// The value, or null when the map is no object or lacks the key.
const Json& at(const Json& m, const char* key) {
    static const Json NUL;
    const Json* v = js::get(m, key);
    return v ? *v : NUL;
}

// The first value that is not empty, or nullptr.
const Json* first(std::initializer_list<const Json*> vs) {
    for (const Json* v : vs)
        if (v && js::truthy(*v)) return v;
    return nullptr;
}

const Json& map_or_empty(const Json& v) { return v.is_object() && js::truthy(v) ? v : EMPTY; }

std::string en_font(const Json& l) {
    const Json& e = at(l, "en_font");
    if (js::truthy(e)) return "英文字体 " + js::plain(e);
    if (js::truthy(at(l, "en_as_zh"))) return "英文字体 同中文字体（模板）";
    return "英文字体 " + docxutils::DEFAULT_EN_FONT + "（默认，模板未指定）";
}

std::size_t entries(const Json& v) { return v.is_object() || v.is_array() ? v.size() : 0; }

// The size a level asks for, by the half-points the correction writes where it states them,
// else its size text, else `style_size` (a template style's own value); «—» where none.
std::string size_text(const Json& l, const Json* style_size) {
    if (std::optional<std::string> words = docxutils::size_words(l)) return *words;
    if (const Json* v = first({&at(l, "size"), &at(l, "sz"), style_size})) return pt(*v);
    return "—";
}

// Spacing before and after: in lines where the level gives lines (they decide what Word
// shows), else in points, 0 included: «段前 0.8 行», «段后 6 磅».
void spacing_frags(const Json& l, std::vector<std::string>& frags) {
    for (const auto& [lines_key, pt_key, label] :
         {std::tuple{"before_lines", "before_pt", "段前 "}, std::tuple{"after_lines", "after_pt", "段后 "}}) {
        const Json& lines = at(l, lines_key);
        const Json& points = at(l, pt_key);
        if (js::truthy(lines)) {
            if (std::optional<double> f = as_float(lines)) frags.push_back(label + docxutils::lines_words(*f));
        } else if (!points.is_boolean()) {
            if (std::optional<double> f = as_float(points)) frags.push_back(label + docxutils::points_words(*f));
        }
    }
}

// The first-line indent the body is given: «2 字符», «0 字符» (the indent taken away), «无»
// where the rule is no indent; «—» where it states none.
std::string indent_text(const Json& b) {
    if (at(b, "indent_type") == Json("none")) return "无";
    // A number 0 counts: the correction takes the indent away.
    const Json& chars = at(b, "indent_chars");
    if (!chars.is_boolean() && (chars.is_number() || js::truthy(chars)))
        if (std::optional<double> f = as_float(chars)) return docxutils::chars_words(*f);
    const Json& raw = at(b, "firstLineChars");  // a template style's own, in hundredths
    if (js::truthy(raw))
        if (std::optional<double> f = as_float(raw)) return docxutils::chars_words(*f / 100.0);
    if (const Json* v = first({&chars, &raw})) return js::plain(*v);
    return "—";
}

// The line spacing by its rule (1.5 倍行距, 固定值 20 磅), as the correction applies it; a
// template style's raw `line` in the unit of its rule (240ths of a line when it states none).
std::string line_text(const Json& b) {
    if (std::optional<std::string> words = docxutils::line_range_words(b)) return *words;
    const Json& raw = at(b, "line");
    if (js::truthy(raw))
        if (std::optional<std::int64_t> n = docxutils::req::doc_int(Json(js::plain(raw)))) {
            const std::optional<std::string> rule = js::text_at(b, "line_rule");
            return docxutils::line_words(*n, rule && !rule->empty() ? *rule : std::string("auto"));
        }
    if (const Json* v = first({&at(b, "line_val"), &raw})) return js::plain(*v);
    return "—";
}

// What the rules of the levels come from, in rank order, as the warnings name them: «模板中的
// 说明文字、模板示例与模板样式»; «模板样式定义» where the styles give them all.
std::string sources_words(const Json& p) {
    std::vector<std::string_view> seen;
    for (std::string_view key : {"1", "2", "3", "body"}) {
        const std::string_view w = level_source_words(p, key);
        if (w == "模板中的说明文字" || w == "模板示例" || w == "模板样式")
            if (std::find(seen.begin(), seen.end(), w) == seen.end()) seen.push_back(w);
    }
    if (seen.empty() || (seen.size() == 1 && seen[0] == "模板样式")) return "模板样式定义";
    std::sort(seen.begin(), seen.end(), [](std::string_view a, std::string_view b) {
        auto rank = [](std::string_view w) { return w == "模板中的说明文字" ? 0 : w == "模板示例" ? 1 : 2; };
        return rank(a) < rank(b);
    });
    std::string out;
    for (std::size_t i = 0; i < seen.size(); ++i)
        out += (i == 0 ? "" : i + 1 == seen.size() ? "与" : "、") + std::string(seen[i]);
    return out;
}

// The line of a level the profile gives no rule: what the check holds it to instead.
std::string no_rule_words(std::string_view source) {
    return source == "通用规则" ? "模板未给出要求（按通用规则核对）" : "模板未给出要求（未核对）";
}

}  // namespace

std::string_view level_source_words(const Json& profile, std::string_view key) {
    const reading::Rule r = key == "body" ? reading::body_rule(profile) : reading::heading_rule(profile, std::stoi(std::string(key)));
    if (r.empty()) return "";
    switch (r.source) {
        case reading::RuleSource::comments: return "学校批注";
        case reading::RuleSource::template_text: return "模板中的说明文字";
        case reading::RuleSource::template_sample: return "模板示例";
        case reading::RuleSource::template_style: return "模板样式";
        case reading::RuleSource::manual: return "您填写的要求";
        case reading::RuleSource::general: return "通用规则";
        case reading::RuleSource::none: break;
    }
    return "";
}

bool comments_gave_rules(const Json& profile) {
    if (!profile.is_object()) return false;
    if (const Json* sources = js::get(profile, "sources"); sources && sources->is_object()) {
        for (const auto& [key, from] : sources->items())
            if (from == Json("comments")) return true;
        return false;
    }
    const Json& count = at(profile, "comment_count");
    if (!count.is_number() || count.is_boolean() || count.get<double>() <= 0) return false;
    const Json* spec = js::get(profile, "spec");
    const Json* cats = spec && spec->is_object() ? js::get(*spec, "cats") : nullptr;
    return cats && cats->is_object() && !cats->empty();
}

std::string profile_summary_block(const Json* profile) {
    if (!profile || !profile->is_object() || profile->empty()) {
        return "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
               "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";
    }
    const Json& p = *profile;
    std::vector<std::string> lines;
    const Json& src = at(p, "source");
    std::string source = js::truthy(src) ? js::plain(src) : "（未知）";
    const Json* count_v = js::get(p, "comment_count");
    Json count = count_v ? *count_v : Json(0);
    const Json& styles = map_or_empty(at(p, "headingStyles"));
    const Json& levels = map_or_empty(at(p, "levels"));

    // A profile built from the manual form has no template and no comments to speak of.
    const bool manual = js::truthy(at(p, "manual"));
    if (manual) {
        lines.push_back("### 手动填写的格式要求摘要（来源：`" + source + "`）");
        lines.push_back("> 标题样式 " + std::to_string(entries(styles)) + " 级 ｜ per-level 要素 " +
                        std::to_string(entries(levels)) + " 组");
    } else {
        lines.push_back("### 学校模板画像摘要（来源：`" + source + "`）");
        lines.push_back("> 批注 " + js::plain(count) + " 条 ｜ 标题样式 " + std::to_string(entries(styles)) +
                        " 级 ｜ per-level 要素 " + std::to_string(entries(levels)) + " 组");
    }

    const char* names[] = {"一级标题", "二级标题", "三级标题"};
    const char* keys[] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        const Json& h = map_or_empty(at(styles, keys[i]));
        const Json& l = map_or_empty(at(levels, keys[i]));
        std::vector<std::string> frags;
        const Json& sid = at(h, "styleId");
        frags.push_back(js::truthy(sid) ? "样式 `" + js::plain(sid) + "`" : "样式（未提取）");
        const Json* zh = first({&at(l, "zh_font"), &at(l, "font"), &at(h, "font")});
        frags.push_back("中文字体 " + (zh ? js::plain(*zh) : "—"));
        frags.push_back(en_font(l));
        frags.push_back("字号 " + size_text(l, &at(h, "size")));
        const Json& al = at(l, "align");
        if (js::truthy(al))
            frags.push_back("对齐 " + (al.is_string() ? docxutils::align_words(al.get<std::string>()) : js::plain(al)));
        spacing_frags(l, frags);
        lines.push_back(std::string("- ") + names[i] + " L" + keys[i] + "：" + text::join(frags, " ｜ "));
    }

    const Json& b = map_or_empty(at(levels, "body"));
    {
        std::vector<std::string> frags;
        const Json* zh = first({&at(b, "zh_font"), &at(b, "font")});
        frags.push_back("中文字体 " + (zh ? js::plain(*zh) : "—"));
        frags.push_back(en_font(b));
        frags.push_back("字号 " + size_text(b, nullptr));
        frags.push_back("首行缩进 " + indent_text(b));
        frags.push_back("行距 " + line_text(b));
        spacing_frags(b, frags);
        lines.push_back("- 正文：" + text::join(frags, " ｜ "));
    }
    // Where each rule comes from; a level without one is named so.
    if (!manual) {
        std::vector<std::string> frags;
        const char* const parts[] = {"一级标题", "二级标题", "三级标题", "正文"};
        const char* const part_keys[] = {"1", "2", "3", "body"};
        for (int i = 0; i < 4; ++i) {
            const std::string_view from = level_source_words(p, part_keys[i]);
            frags.push_back(std::string(parts[i]) + " " +
                            (from.empty() || from == "通用规则" ? no_rule_words(from) : std::string(from)));
        }
        lines.push_back("- 要求来源：" + text::join(frags, " ｜ "));
    }

    if (std::optional<std::string> margins = margins_line(p)) lines.push_back(*margins);

    const Json& refs = at(p, "refExample");
    const Json& spec = map_or_empty(at(p, "spec"));
    bool has_ref = js::truthy(refs) || js::truthy(at(levels, "reference")) || js::truthy(at(spec, "reference"));
    lines.push_back(std::string("- 参考文献格式：") +
                    (has_ref ? "已提取（" + std::to_string(entries(refs)) + " 条例）" : "未提取"));

    if (!manual && styles.empty() && levels.empty()) {
        lines.push_back("");
        lines.push_back("⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。");
        lines.push_back("> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。");
        lines.push_back("> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。");
    } else if (!manual && count.is_number() && count.get<double>() == 0 && !count.is_boolean()) {
        lines.push_back("");
        lines.push_back("⚠️ 该模板**未检测到批注**：以下要素来自" + sources_words(p) + "，可能与学校要求有出入。");
        lines.push_back("> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。");
    } else if (!manual && count.is_number() && !count.is_boolean() && count.get<double>() > 0 && !comments_gave_rules(p)) {
        // Comments that state no format rule: counted, and said to give none.
        lines.push_back("");
        lines.push_back("⚠️ 该模板的 " + js::plain(count) + " 条批注**未写明格式要求**：以下要素来自" + sources_words(p) +
                        "，可能与学校要求有出入。");
    }
    return text::join(lines, "\n") + "\n";
}

}  // namespace qorv::format_profile
