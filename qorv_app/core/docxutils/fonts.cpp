// Sorting font names into East Asian and Latin fonts: templates often put a Chinese font in
// the Latin slots of a run, and such a name must not become a Latin font requirement.
#include <array>
#include <utility>
#include <string_view>
#include <unordered_set>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

const std::vector<std::string> CJK_FONT_NAMES_ZH = {
    "宋体", "新宋体", "华文宋体", "华文中宋", "方正书宋", "思源宋体", "黑体", "华文黑体", "方正黑体",
    "思源黑体", "微软雅黑", "微软雅黑 light", "楷体", "华文楷体", "方正楷体", "仿宋", "华文仿宋",
    "方正仿宋", "等线", "苹方", "隶书", "幼圆", "姚体", "琥珀", "文泉驿",
};

namespace {

// Whole names; Latin names in lower case. The names in Chinese script are matched only as a
// whole, since no Latin fragment can match them.
const std::unordered_set<std::string> CJK_FONT_NAMES = [] {
    std::unordered_set<std::string> s(CJK_FONT_NAMES_ZH.begin(), CJK_FONT_NAMES_ZH.end());
    s.insert({"simsun", "nsimsun", "songti sc", "stsong", "stzhongsong", "fzshusong", "source han serif",
    "noto serif cjk", "simhei", "heiti sc", "stheiti", "stxihei", "source han sans", "noto sans cjk",
    "microsoft yahei", "microsoft yahei light", "yahei", "kaiti", "kaiti sc", "stkaiti", "fangsong",
    "fangsong gbk", "stfangsong", "fangzheng", "dengxian", "pingfang sc", "pingfang tc"});
    return s;
}();

constexpr std::array<std::string_view, 18> FRAGMENTS = {
    "song",     "hei",     "kai",     "fang",     "simsun",     "simhei",
    "yahei",    "kaiti",   "fangsong", "stzhongsong", "stkaiti", "stsong",
    "stxihei",  "pingfang", "source han", "noto serif cjk", "noto sans cjk", "dengxian",
};

}  // namespace

bool is_cjk_font(const std::optional<std::string>& name) {
    if (!name || name->empty()) return false;
    std::string stripped = text::strip(*name);
    if (stripped.empty()) return false;
    std::string low = text::lower(stripped);
    if (CJK_FONT_NAMES.count(low)) return true;
    for (std::string_view f : FRAGMENTS)
        if (low.find(f) != std::string::npos) return true;
    return false;
}

std::string font_name(std::string_view as_written) {
    if (as_written.find(';') == std::string_view::npos) return std::string(as_written);
    for (const std::string& part : text::split(as_written, ";")) {
        std::string name = text::strip(part);
        if (!name.empty()) return name;
    }
    return std::string();
}

bool same_font(std::string_view a, std::string_view b) {
    // One font installed under its Chinese and its Latin name: the reader sees no difference.
    static const std::array<std::pair<std::string_view, std::string_view>, 7> ALIASES = {{
        {"simsun", "宋体"}, {"nsimsun", "新宋体"}, {"simhei", "黑体"}, {"kaiti", "楷体"},
        {"fangsong", "仿宋"}, {"microsoft yahei", "微软雅黑"}, {"dengxian", "等线"},
    }};
    auto canonical = [](std::string_view n) {
        std::string t = text::strip(n);
        const std::string low = text::lower(t);
        for (const auto& [latin, zh] : ALIASES)
            if (low == latin) return std::string(zh);
        return t;
    };
    return canonical(a) == canonical(b);
}

std::optional<std::string> normalize_en_font(const std::optional<std::string>& name) {
    if (!name || name->empty() || is_cjk_font(name)) return std::nullopt;
    return name;
}

}  // namespace qorv::docxutils
