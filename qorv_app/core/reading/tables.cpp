// The fixed vocabulary of the reading and the general rules.
#include "qorv_app/core/reading/tables.hpp"

namespace qorv::reading {

const std::map<int, std::string> STYLE_FOR = {{1, "Heading1"}, {2, "Heading2"}, {3, "Heading3"}};

const std::map<int, std::pair<std::string, std::string>> DISP_GENERIC = {
    {1, {"Heading1", "标题1"}},
    {2, {"Heading2", "标题2"}},
    {3, {"Heading3", "标题3"}},
};

namespace detail {

const Json GENERIC_BODY = {
    {"zh_font", "宋体"}, {"sz", 24},           {"size", "小四"},      {"indent_chars", 2},
    {"indent_type", "first"}, {"line_rule", "auto"}, {"line_val", 360},
};

const Json GENERIC_HEADING = {{"zh_font", "黑体"}};

const rx::Regex CAP_TABLE_RE("(?:^|[\\s（(])(?:续\\s*)?(?:表\\s*\\d|Table\\s+\\d|Tab\\.?\\s*\\d)", rx::IGNORECASE);
const rx::Regex CAP_FIGURE_RE("(?:^|[\\s（(])(?:图\\s*\\d|Figure\\s+\\d|Fig\\.?\\s*\\d)", rx::IGNORECASE);
const rx::Regex EN_TBL_START_RE("^\\s*(?:Tab\\.?|Table)\\b", rx::IGNORECASE);
const rx::Regex EN_FIG_START_RE("^\\s*(?:Fig\\.?|Figure)\\b", rx::IGNORECASE);

const std::vector<std::string> NOTE_KEYWORDS = {
    "资料来源", "数据来源", "来源：",  "来源:",  "注：",    "注:",    "Source：",
    "Source:",  "source：", "source:", "Note：", "Note:",  "note：", "note:",
};

const rx::Regex REF_NUM_RE("^\\s*[\\[（(]?\\s*(\\d{1,4})\\s*[\\]）)]?\\s*[\\.、,，]?\\s*");

}  // namespace detail

}  // namespace qorv::reading
