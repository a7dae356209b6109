#include <cstdio>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace qorv::format_profile {

namespace {

const Json EMPTY = Json::object();

std::optional<double> as_float(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_float(v.get<std::string>());
    return std::nullopt;
}

std::string pt(const Json& v) {
    std::optional<double> f = as_float(v);
    if (!f) return js::plain(v);
    if (*f > 20) {
        std::string s = num::fmt_fixed(*f / 2, 1);
        if (s.find('.') != std::string::npos) {
            s = text::rstrip_chars(s, "0");
            s = text::rstrip_chars(s, ".");
        }
        return s;
    }
    return num::fmt_g(*f);
}

std::string cm(const Json* v) {
    if (!v) return "—";
    std::optional<double> f = as_float(*v);
    if (!f) return js::plain(*v);
    return num::fmt_fixed(*f / 567.0, 2) + "cm";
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

// Spacing in lines, where the level gives it: «段前 0.8 行», «段后 0.5 行».
void lines_frags(const Json& l, std::vector<std::string>& frags) {
    const Json& before = at(l, "before_lines");
    if (js::truthy(before)) frags.push_back("段前 " + js::plain(before) + " 行");
    const Json& after = at(l, "after_lines");
    if (js::truthy(after)) frags.push_back("段后 " + js::plain(after) + " 行");
}

}  // namespace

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
        const Json* sz = first({&at(l, "size"), &at(l, "sz"), &at(h, "size")});
        frags.push_back("字号 " + (sz ? pt(*sz) : "—"));
        const Json& al = at(l, "align");
        if (js::truthy(al)) frags.push_back("对齐 " + js::plain(al));
        lines_frags(l, frags);
        lines.push_back(std::string("- ") + names[i] + " L" + keys[i] + "：" + text::join(frags, " ｜ "));
    }

    const Json& b = map_or_empty(at(levels, "body"));
    {
        std::vector<std::string> frags;
        const Json* zh = first({&at(b, "zh_font"), &at(b, "font")});
        frags.push_back("中文字体 " + (zh ? js::plain(*zh) : "—"));
        frags.push_back(en_font(b));
        const Json* sz = first({&at(b, "size"), &at(b, "sz")});
        frags.push_back("字号 " + (sz ? pt(*sz) : "—"));
        const Json* ind = first({&at(b, "indent_chars"), &at(b, "firstLineChars")});
        frags.push_back("首行缩进 " + (ind ? js::plain(*ind) : "—"));
        const Json* line = first({&at(b, "line_val"), &at(b, "line")});
        frags.push_back("行距 " + (line ? js::plain(*line) : "—"));
        lines_frags(b, frags);
        lines.push_back("- 正文：" + text::join(frags, " ｜ "));
    }

    const Json& page = at(p, "page");
    if (js::truthy(page) && page.is_object()) {
        lines.push_back("- 页边距：上 " + cm(js::get(page, "top")) + " ｜ 下 " + cm(js::get(page, "bottom")) +
                        " ｜ 左 " + cm(js::get(page, "left")) + " ｜ 右 " + cm(js::get(page, "right")));
    }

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
        lines.push_back("⚠️ 该模板**未检测到批注**：以下要素来自模板样式定义，可能与学校要求有出入。");
        lines.push_back("> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。");
    }
    return text::join(lines, "\n") + "\n";
}

}  // namespace qorv::format_profile
