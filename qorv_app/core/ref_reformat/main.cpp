// The ref-reformat command: the reference report, and with -o a copy with the entries rewritten.
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace qorv::ref_reformat {

int main(const std::vector<std::string>& argv, std::ostream& out) {
    // «--help» or «-h» in the thesis's place asks for the usage, not for a file of that name.
    const bool help = argv.size() >= 2 && (argv[1] == "--help" || argv[1] == "-h");
    if (argv.size() < 2 || help) {
        out << USAGE << "\n";
        if (help) return 0;
        throw StageExit{1};
    }
    const std::string& src = argv[1];
    std::optional<std::string> dst;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] != "-o") continue;
        if (i + 1 >= argv.size()) throw ValueError("-o 之后缺少输出文件路径");
        dst = argv[i + 1];
        break;
    }
    const bool write = dst && !dst->empty();
    // The thesis is the user's own file: refused before anything is read or printed.
    if (write) fileio::refuse_overwrite(*dst, {src});

    std::vector<ReformatResult> results;
    std::vector<detail::SkippedItem> skipped;
    std::string title;
    {
        docxutils::DocumentHandle h = docxutils::load(src);
        std::unique_ptr<Element> styles = docxutils::detail::read_zip_xml(*h.package, "word/styles.xml");
        const std::vector<docxutils::ParagraphRecord> records = docxutils::paragraphs(*h.root);
        const std::vector<ParagraphContext> context = paragraph_context(*h.root, styles.get());
        detail::ListReading list = detail::read_list(records, context);
        const std::vector<detail::LocatedEntry>& located = list.located;
        skipped = std::move(list.skipped);
        title = list.title;
        if (located.empty()) {
            out << (detail::numbered_by_word(records, context) ? WORD_NUMBERED
                    : detail::list_in_table(records, context)  ? TABLE_LIST
                                                               : NO_LIST)
                << "\n";
            return 0;
        }
        std::vector<ReferenceEntry> refs;
        for (const detail::LocatedEntry& e : located) refs.push_back(e.entry);
        results = reformat(refs);
        // The report tells what the copy will hold: an entry whose fields or links a rewrite
        // would break is reported as kept.
        detail::keep_entries_with_markup(*h.root, located, results);
    }
    out << detail::render(results, skipped, title) << "\n";
    if (write) {
        detail::replace_in_docx(src, *dst, results);
        out << "\n" << WRITTEN << *dst << "\n";
    }
    return 0;
}

}  // namespace qorv::ref_reformat
