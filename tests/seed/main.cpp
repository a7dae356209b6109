// qorv_seed_faults [--details] TEMPLATE.docx …: seeds faults of six kinds into a copy of each
// template, checks each copy against the profile of the unseeded template, and prints the
// table of what was found (see tests/seed_faults.hpp). A measure for the developers: the
// copies go to a private temporary folder, removed at the end.
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/seed_faults.hpp"

int main(int argc, char** argv) {
    bool details = false;
    std::vector<std::string> templates;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--details")
            details = true;
        else
            templates.push_back(a);
    }
    if (templates.empty()) {
        std::cerr << "用法: qorv_seed_faults [--details] 模板.docx …\n";
        return 1;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "qorv_seed_XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::cerr << "无法创建临时目录\n";
        return 1;
    }
    std::vector<seedfaults::TemplateResult> results;
    for (const std::string& t : templates) results.push_back(seedfaults::seed_and_check(t, dir));
    std::cout << seedfaults::render_table(results, details);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
