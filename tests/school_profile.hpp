// The profile of a school for the tests of the reading: its heading styles, the rule of each
// heading level and of the body, its page margins.
#pragma once
#include "qorv_app/core/common/json.hpp"

namespace fixthesis {

inline qorv::Json school_profile() {
    qorv::Json p = qorv::Json::object();
    p["source"] = "school.docx";
    p["headingStyles"] = {{"1", {{"level", 1}, {"styleId", "Heading1"}, {"name", "heading 1"}}},
                          {"2", {{"level", 2}, {"styleId", "Heading2"}, {"name", "heading 2"}}},
                          {"3", {{"level", 3}, {"styleId", "Heading3"}, {"name", "heading 3"}}}};
    p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"bold", true}, {"align", "center"}}},
                   {"2", {{"zh_font", "黑体"}, {"sz", 28}}},
                   {"3", {{"zh_font", "黑体"}, {"sz", 24}}},
                   {"body", {{"zh_font", "宋体"}, {"sz", 24}, {"indent_type", "first"}, {"indent_chars", 2},
                             {"line_rule", "auto"}, {"line_val", 360}}}};
    p["page"] = {{"top", "1440"}, {"bottom", "1440"}, {"left", "1800"}, {"right", "1800"}};
    return p;
}

}  // namespace fixthesis
