#include "qorv_app/core/docxutils/word_values.hpp"

#include <cmath>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils {

std::string amount_text(double v) {
    if (!std::isfinite(v)) return "—";
    std::string t = num::fmt_fixed(v, 2);
    if (t.find('.') != std::string::npos) {
        t = text::rstrip_chars(t, "0");
        t = text::rstrip_chars(t, ".");
    }
    return t == "-0" ? "0" : t;
}

std::string points_words(double points) { return amount_text(points) + " 磅"; }
std::string lines_words(double lines) { return amount_text(lines) + " 行"; }
std::string chars_words(double chars) { return amount_text(chars) + " 字符"; }
std::string cm_words(double cm) { return amount_text(cm) + " 厘米"; }

std::string size_words(std::int64_t half_points) {
    for (const SizeRow& row : SIZE_MAP)
        if (row.half_points == half_points) return std::string(row.name);
    return num::half_points_text(half_points) + " 磅";
}

std::optional<std::string> size_value_words(const Json& v) {
    std::optional<double> points;
    if (v.is_number() && !v.is_boolean()) {
        points = v.get<double>();
        if (*points > 20) *points /= 2;
    } else if (v.is_string()) {
        try {
            const std::string t = text::strip(v.get_ref<const std::string&>());
            points = num::parse_float(t);
            if (points && *points > 20) *points /= 2;
            if (!points) points = size_points(t);
        } catch (...) {
            return std::nullopt;  // not UTF-8
        }
    }
    if (!points || !std::isfinite(*points)) return std::nullopt;
    const double hp = std::nearbyint(*points * 2);
    if (std::fabs(hp) >= 1e15) return std::nullopt;
    return size_words(static_cast<std::int64_t>(hp));
}

std::optional<std::string> size_words(const Json& spec) {
    if (const Json* sz = js::get(spec, "sz"); sz && req::stated(spec, "sz"))
        if (const std::optional<std::int64_t> hp = req::half_points_lenient(*sz); hp && *hp > 0) return size_words(*hp);
    if (const Json* size = js::get(spec, "size"); size && size->is_string()) return size_value_words(*size);
    return std::nullopt;
}

std::optional<std::string> align_name(std::string_view code) {
    if (code == "center") return "居中";
    if (code == "left" || code == "start") return "左对齐";
    if (code == "right" || code == "end") return "右对齐";
    if (code == "both") return "两端对齐";
    if (code == "distribute") return "分散对齐";
    return std::nullopt;
}

std::string align_words(std::string_view code) { return align_name(code).value_or(std::string(code)); }

std::string line_words(std::int64_t line, std::string_view rule) {
    if (rule == "exact") return "固定值 " + points_words(static_cast<double>(line) / 20.0);
    if (rule == "atLeast") return "最小值 " + points_words(static_cast<double>(line) / 20.0);
    if (rule == "auto") {
        if (line == 240) return "单倍行距";
        return amount_text(static_cast<double>(line) / 240.0) + " 倍行距";
    }
    return std::string(rule) + " " + num::to_text(line);
}

std::optional<std::string> line_words(const Json& spec) {
    const req::LineSpacing ls = req::line_spacing_lenient(spec);
    if (!ls.line || !ls.rule) return std::nullopt;
    return line_words(*ls.line, *ls.rule);
}

std::optional<std::string> line_range_words(const Json& spec) {
    const std::optional<std::string> single = line_words(spec);
    const Json* max = js::get(spec, "line_val_max");
    if (!single || !max || max->is_null() || !spec.is_object()) return single;
    Json upper = spec;
    upper["line_val"] = *max;
    const req::LineSpacing lo = req::line_spacing_lenient(spec);
    const req::LineSpacing hi = req::line_spacing_lenient(upper);
    if (!hi.line || hi.rule != lo.rule || *hi.line <= *lo.line) return single;
    const std::string rule = *lo.rule;
    if (rule == "exact" || rule == "atLeast")
        return std::string(rule == "exact" ? "固定值 " : "最小值 ") + amount_text(static_cast<double>(*lo.line) / 20.0) +
               "~" + points_words(static_cast<double>(*hi.line) / 20.0);
    if (rule == "auto")
        return amount_text(static_cast<double>(*lo.line) / 240.0) + "~" + amount_text(static_cast<double>(*hi.line) / 240.0) +
               " 倍行距";
    return single;
}

RuleSource rule_source(const Json& record, std::string_view key) {
    if (!record.is_object()) return RuleSource::template_rule;
    if (const Json* edited = js::get(record, EDITED_KEY); edited && edited->is_array())
        for (const Json& k : *edited)
            if (k.is_string() && k.get_ref<const std::string&>() == key) return RuleSource::edited;
    if (js::truthy_at(record, FROM_FORM_KEY)) return RuleSource::form;
    return RuleSource::template_rule;
}

void mark_edited(Json& record, std::string_view key) {
    if (!record.is_object()) return;
    Json* edited = js::get(record, EDITED_KEY);
    if (!edited || !edited->is_array()) {
        js::set(record, EDITED_KEY, Json::array());
        edited = js::get(record, EDITED_KEY);
    }
    for (const Json& k : *edited)
        if (k.is_string() && k.get_ref<const std::string&>() == key) return;
    edited->push_back(std::string(key));
}

std::string_view rule_source_words(RuleSource s) {
    switch (s) {
        case RuleSource::form: return "您填写的要求";
        case RuleSource::edited: return "您填写的要求，替换模板原值";
        case RuleSource::template_rule: break;
    }
    return "模板";
}

std::string_view rule_requires_words(RuleSource s) {
    switch (s) {
        case RuleSource::form: return "您填写的要求为";
        case RuleSource::edited: return "您填写的要求（替换模板原值）为";
        case RuleSource::template_rule: break;
    }
    return "模板要求";
}

}  // namespace qorv::docxutils
