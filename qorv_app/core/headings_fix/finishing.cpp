// The last phase: margins, punctuation and numbering, the split by confidence, the
// system's earlier comments replaced by one per change, the document and styles parts
// serialised, and the corrected package written whole.
#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <iostream>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/headings_fix/change_comments.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"

namespace qorv::headings_fix {

namespace {

void skip_notice(const char* prefix, const std::exception& e) {
    std::cerr << prefix << typeid(e).name() << "(" << e.what() << ")\n" << e.what() << "\n";
}

// Every paragraph whose look the copy changes without a record of its own: the style it is
// set in, or one that style is based on, now has another definition (the school's in place
// of the thesis's of the same id), or it left a heading style it was set in by mistake
// without being formatted. Its record says what the reader sees changed.
void record_look_changes(FixRun& run) {
    // A punctuation record says what became of its marks, nothing of the look.
    std::unordered_set<const Element*> recorded;
    for (const ChangeRecord& r : run.changes)
        if (r.para && !is_check_hint(r.kind) && r.kind != "punctuation") recorded.insert(r.para);
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
        Element* p = run.paras_list[i];
        if (recorded.count(p)) continue;
        auto src = run.source_looks.find(p);
        if (src == run.source_looks.end()) continue;
        const std::vector<LookChange> changes = look_changes(src->second, paragraph_look(*p, run.copy_styles, run.numbering));
        if (changes.empty()) continue;
        std::vector<std::string> before, after;
        for (const LookChange& c : changes) {
            before.push_back(c.name + c.before);
            after.push_back(c.name + c.after);
        }
        const int level = i < run.heading_at.size() ? run.heading_at[i].level.value_or(0) : 0;
        const std::string words = stripped_text(*p);
        ChangeRecord r = make_record("look", words.empty() ? "（图片段落）" : first_chars(words, 50), level,
                                     text::join(before, " / "), text::join(after, " / "), text::join(after, " / "), 0.9, p);
        r.note = look_changes_text(changes);
        run.changes.push_back(std::move(r));
    }
}

// Whether a record's texts can name a property of the look: a heading record names styles,
// whose names may read like values («居中»); what its heading shows is named after them.
bool names_look(const ChangeRecord& r) { return r.kind != "heading"; }

// Every property a reader sees changed in a paragraph, its look before the correction against
// its look in the copy, is named by the paragraph's records before and after: what their
// texts leave out (the rule a pass applied names what that rule states, a heading record the
// style it set) is added to the first of them that changes more than punctuation. Runs after
// every pass, so that it reads the copy as it is written.
void name_shown_changes(FixRun& run) {
    std::unordered_map<const Element*, std::vector<ChangeRecord*>> by_para;
    for (ChangeRecord& r : run.changes)
        if (r.para && !is_check_hint(r.kind)) by_para[r.para].push_back(&r);
    bool emptied = false;
    for (Element* p : run.paras_list) {
        auto recs = by_para.find(p);
        if (recs == by_para.end()) continue;
        auto src = run.source_looks.find(p);
        if (src == run.source_looks.end()) continue;
        const std::vector<LookChange> changes =
            look_changes(src->second, paragraph_look(*p, run.copy_styles, run.numbering), LookCompare::stated);
        // A body paragraph's record names what its paragraph shows changed, and only that, each
        // value before and after in Word's words («小四», «1.5倍行距»): the rule it was given
        // states values that did not change too, and in other words than the thesis's. A
        // demoted heading's record keeps the style it left.
        // A heading kept in its style names no style: «2 → 2（标题2）» is no change.
        // A body record whose paragraph shows no change (a label's font its words do not
        // show) keeps the rule it was given.
        for (ChangeRecord* r : recs->second)
            if ((r->kind == "body" && !changes.empty()) || (r->kind == "heading" && r->old == r->new_)) {
                if (r->kind == "heading" || !text::starts_with(r->old, "标题样式")) r->old.clear();
                r->new_.clear();
                r->new_name.clear();
                emptied = true;
            }
        if (changes.empty()) continue;
        ChangeRecord* target = recs->second.front();
        for (ChangeRecord* r : recs->second)
            if (r->kind != "punctuation") {
                target = r;
                break;
            }
        std::vector<std::string> before, after;
        for (const LookChange& c : changes) {
            bool named_before = false, named_after = false;
            for (const ChangeRecord* r : recs->second) {
                if (!names_look(*r)) continue;
                named_before = named_before || names_property(r->old, c.what);
                named_after = named_after || names_property(r->new_, c.what) || names_property(r->new_name, c.what);
            }
            if (!named_before) before.push_back(c.name + c.before);
            if (!named_after) after.push_back(c.name + c.after);
        }
        target->old_look = text::join(before, " / ");
        target->new_look = text::join(after, " / ");
    }
    // A heading record whose heading shows no change names none: it goes.
    // A heading whose look did not change already conformed.
    if (emptied)
        run.changes.erase(std::remove_if(run.changes.begin(), run.changes.end(),
                                         [&](const ChangeRecord& r) {
                                             const bool none = (r.kind == "body" || r.kind == "heading") &&
                                                               r.old.empty() && r.new_.empty() &&
                                                               r.old_look.empty() && r.new_look.empty();
                                             if (none && r.kind == "heading") ++run.already_ok;
                                             return none;
                                         }),
                          run.changes.end());
}

// The children of w:settings that the schema puts after w:updateFields.
const std::vector<std::string_view> SETTINGS_AFTER_UPDATE_FIELDS = {
    "updateFields", "hdrShapeDefaults", "footnotePr", "endnotePr", "compat", "docVars", "rsids", "attachedSchema",
    "themeFontLang", "clrSchemeMapping", "doNotIncludeSubdocsInStats", "doNotAutoCompressPictures", "forceUpgrade",
    "captions", "readModeInkLockDown", "smartTagType", "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol",
    "listSeparator",
};

bool holds_contents_field(const Element& root) {
    return xml::visit(root, [](const Element& e) {
        if ((e.tag == wn::instrText && docxutils::is_toc_field_instruction(e.text.view())) ||
            (e.tag == wn::fldSimple && docxutils::is_toc_field_instruction(e.get_or(wn::instr))))
            return xml::Visit::stop;
        return xml::Visit::descend;
    });
}

// A copy whose pages the correction moves keeps the page numbers its contents showed until
// the field is updated: the settings ask Word to update the fields when it opens the copy
// (LibreOffice and WPS open it as before). True when the copy asks so.
bool mark_contents_for_refresh(FixRun& run) {
    if (!holds_contents_field(*run.doc.root) || !run.doc.package->has("word/settings.xml")) return false;
    std::unique_ptr<Element> settings = docxutils::detail::read_zip_xml(*run.doc.package, "word/settings.xml");
    if (!settings || settings->tag != wn::settings) return false;
    Element* uf = settings->find(wn::updateFields);
    if (uf != nullptr && uf->get_or(wn::val, "true") != "false" && uf->get_or(wn::val) != "0" &&
        uf->get_or(wn::val) != "off")
        return true;  // already asked: nothing to write
    if (uf == nullptr) {
        std::vector<std::string_view> order = {"alwaysMergeEmptyNamespace"};
        order.insert(order.end(), SETTINGS_AFTER_UPDATE_FIELDS.begin(), SETTINGS_AFTER_UPDATE_FIELDS.end());
        uf = detail::place_in_sequence(*settings, settings->make(wn::updateFields), order);
    }
    uf->set(wn::val, "true");
    run.replacements.set_packed("word/settings.xml", docxutils::pack_doc_xml(*settings));
    return true;
}

}  // namespace

FixResult fix_finish(FixRun& run) {
    Element& root = *run.doc.root;
    const bool holds_text = std::any_of(run.paras_list.begin(), run.paras_list.end(),
                                        [](const Element* p) { return !text::strip(detail::text_of(*p)).empty(); });
    // 1. Page margins. A document without text was not read: its pages are not corrected
    // either, and the change list says that nothing was.
    if (run.has_profile() && holds_text) {
        try {
            const std::size_t sections = docxutils::section_properties(root).size();
            const std::vector<std::size_t> which = run.reading.margin_sections(*run.profile, sections);
            auto [changed, list] = detail::fix_sect_margins(root, run.profile, which);
            (void)changed;
            // Of a thesis in sections the record names those it set: the cover's keep theirs.
            for (const auto& m : list)
                run.changes.push_back(make_record("margin",
                                                  m.side + "边距" + (sections > 1 ? "（" + sections_words(m.sections) + "）" : ""),
                                                  0, m.old, m.new_, m.new_, 1.0, nullptr));
        } catch (const std::exception& e) {
            skip_notice("[页边距处理跳过] ", e);
        }
    }
    // 2-3. Punctuation of the prose the reading finds; numbering of the body flow only.
    for (auto& r : detail::punctuation_pass(root, run.reading)) run.changes.push_back(std::move(r));
    {
        std::unique_ptr<Element> numbering;
        if (run.doc.package->has("word/numbering.xml")) numbering = docxutils::detail::read_zip_xml(*run.doc.package, "word/numbering.xml");
        const Landmarks lm = run.landmarks();
        for (auto& r : detail::remove_numbering_pass(root, lm.first_chap, lm.ref_start, run.obj_ps, run.cap_targets,
                                                     run.styles_map, run.heading_sids, numbering.get(), run.styles_root.get(),
                                                     &run.heading_ps, &run.list_indents, &run.reading))
            run.changes.push_back(std::move(r));
    }
    record_look_changes(run);
    page_breaks_pass(run);
    name_shown_changes(run);
    // 4. Split.
    FixResult res;
    for (const auto& r : run.changes) (r.conf >= APPLIED_CONF ? res.applied : res.low_conf).push_back(r);
    // 5. Comments.
    std::int64_t comment_count = 0;
    if (run.add_comments) {
        detail::strip_our_comments(*run.doc.package, root, run.replacements, run.author);
        comment_count = detail::apply_comments(*run.doc.package, root, run.changes, run.replacements, run.author);
    }
    // The passes are done with the thesis's records: of each only its element is left, which
    // is all the closing check's carrying over asks, so that what is written below and the
    // copy's records are not held beside a second set.
    for (docxutils::ParagraphRecord& p : run.reading.paras) {
        docxutils::ParagraphRecord bare;
        bare.element = p.element;
        bare.rpr = bare.pPr = bare.text_rpr = bare.text_run_themes = bare.latin_rpr = bare.latin_run_themes = Json();
        p = std::move(bare);
    }
    // 6. Document part.
    // Packed as it is written: the text of megabytes is never held beside the tree and the
    // closing check's records.
    run.replacements.set_packed("word/document.xml", docxutils::pack_doc_xml(root));
    // 7. Style definitions: the template's, and minimal ones where a heading style is missing.
    StyleDefs defs = run.need_defs;
    for (const auto& [id, x] : run.minimal_defs.items)
        if (!defs.has(id)) defs.set(id, x);
    if (!defs.empty()) {
        try {
            run.replacements.set("word/styles.xml", detail::inject_style_defs(run.src, defs));
        } catch (const std::exception& e) {
            skip_notice("[样式定义注入跳过] ", e);
        }
    }
    // 8. Outline levels.
    bool has_outline = false;
    for (const auto& [id, x] : defs.items)
        if (text::contains(x, "outlineLvl")) has_outline = true;
    const bool contents_refresh = mark_contents_for_refresh(run);
    // 9-11. The copy is written while the check of the copy, as it stands in memory, lists
    // what it leaves to the user: the copy's tree and styles over the reading the correction
    // made of the thesis, carried over, not made anew. Neither touches what the other reads:
    // the writer has the parts as text and opens the thesis anew.
    auto closing_check = [&run]() -> std::optional<format_checker::Issues> {
        try {
            docxutils::StyleTable copy_styles = run.styles_map;
            if (const std::string* x = run.replacements.get("word/styles.xml"))
                copy_styles = docxutils::styles_of(*xml::parse(*x), *run.doc.package);
            std::vector<docxutils::ParagraphRecord> records = docxutils::paragraphs(*run.doc.root, docxutils::TextBoxes::once);
            docxutils::mark_style_kinds(records, copy_styles);
            docxutils::mark_levels(records, {&copy_styles, &run.numbering,
                                             run.has_profile() ? docxutils::profile_heading_style_names(run.profile)
                                                               : std::vector<std::pair<int, std::string>>{}});
            const reading::ThesisReading copy_reading = reading::carry_over(run.reading, std::move(records));
            return format_checker::manual_items(format_checker::detail::diagnose(
                *run.doc.package, *run.doc.root, copy_styles, run.numbering, copy_reading,
                run.profile ? *run.profile : Json()));
        } catch (const std::exception&) {
            // The caller checks the written copy instead.
        }
        return std::nullopt;
    };
    // The check runs on this thread, in the memory the passes and the records gave back (a
    // thread of its own allocates from a heap of its own and takes fresh pages); the writer,
    // which holds little, runs beside it.
    auto write_copy = [&run]() { docxutils::write_docx_files(run.src, run.dst, run.replacements); };
    std::future<void> writing;
    try {
        writing = std::async(std::launch::async, write_copy);
    } catch (const std::system_error&) {
        writing = std::async(std::launch::deferred, write_copy);  // no thread to be had: after the check
    }
    res.manual = closing_check();
    writing.get();
    // Comment check.
    if (run.add_comments && comment_count > 0) {
        try {
            zipio::Archive out(run.dst);
            if (!out.has("word/comments.xml"))
                std::cerr << "[警告] 批注(" << comment_count << "条)未写入输出文件！\n";
        } catch (const std::exception&) {
        }
    }
    // 12. Result.
    res.skipped_residue = run.skipped_residue;
    StyleInfo& si = res.style_info;
    for (const auto& [id, x] : defs.items) si.used_styles.push_back(id);
    std::sort(si.used_styles.begin(), si.used_styles.end());
    si.template_exact = run.template_exact;
    si.has_outline = has_outline;
    si.tmpl_name = run.tmpl_name;
    si.rules = rules_of(run.profile);
    si.rules_name = "学校模板";
    if (run.profile)
        if (const std::optional<std::string> source = js::text_at(*run.profile, "source"); source && !source->empty())
            si.rules_name = source->substr(source->rfind('/') == std::string::npos ? 0 : source->rfind('/') + 1);
    si.already_ok = run.already_ok;
    si.comment_count = comment_count;
    si.has_text = holds_text;
    si.contents_refresh = contents_refresh;
    return res;
}

}  // namespace qorv::headings_fix
