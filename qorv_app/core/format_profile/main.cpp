#include <iostream>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace qorv::format_profile {

int main(const std::vector<std::string>& argv, std::ostream& out) {
    // «--help» or «-h» in the template's place asks for the usage, not for a file of that name.
    const bool help = argv.size() >= 2 && (argv[1] == "--help" || argv[1] == "-h");
    if (argv.size() < 2 || help) {
        out << "用法: format-profile 模板.docx [-o profile.json]\n";
        return help ? 0 : 1;
    }
    const std::string& tpl = argv[1];
    std::optional<std::string> dst;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "-o") {
            if (i + 1 >= argv.size()) throw ValueError("-o 之后缺少输出文件路径");
            dst = argv[i + 1];
            break;
        }
    }
    // The template is the user's own file: never write over it. Refused before any work.
    if (dst && !dst->empty()) fileio::refuse_overwrite(*dst, {tpl});
    Json profile = extract(tpl);
    // A template may state a length no Word dialog takes: it is left out of the profile, with
    // the same notice that every stage reading a profile gives.
    for (const std::string& w : drop_unusable_lengths(profile)) std::cerr << w << "（" << tpl << "）\n";
    std::string text = js::dump(profile, 2);
    if (dst && !dst->empty()) {
        fileio::write_atomic(*dst, text);
        out << "已写出格式画像 -> " << *dst << "\n";
    } else {
        out << text << "\n";
    }
    return 0;
}

}  // namespace qorv::format_profile
