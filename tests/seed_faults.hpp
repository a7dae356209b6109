// Seeded faults: a measure of the check against a school's own rule. Into a copy of a template
// one fault of a known kind is written, in a paragraph the program itself reads as the kind of
// paragraph the fault concerns (a body paragraph, a level-2 heading, the first chapter title)
// or in the page setup; the copy is checked against the profile of the unseeded template. A
// fault is found when a finding that the seeding added names the seeded paragraph (or the
// side of the page) and what was changed; every other finding it added is a false alarm.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace seedfaults {

enum class Fault {
    kaiti,        // a body paragraph set in 楷体
    exact_12pt,   // a body paragraph at exact 12 pt line spacing
    centred_h2,   // a level-2 heading centred
    no_indent,    // a body paragraph with no first-line indent
    bold_flip,    // the first chapter title's bold flipped
    left_margin,  // the left margin 1 cm wider
};

const std::vector<Fault>& all_faults();
// The column head of a kind in the table.
std::string_view fault_name(Fault f);

struct Outcome {
    Fault fault = Fault::kaiti;
    bool seeded = false;  // the template holds a paragraph (or a page setup) of the kind
    std::string target;   // the seeded paragraph's first words, or the side of the page
    // The profile states what the fault changes (the body's font, its line spacing, the
    // level-2 alignment, a first-line indent, the chapter titles' bold, the left margin): a
    // fault missed where it states nothing is the profile's miss, not the check's.
    bool rule_states = false;
    bool found = false;
    std::vector<std::string> found_by;     // the added findings that name the fault
    std::vector<std::string> other_added;  // every other finding the seeding added
};

struct TemplateResult {
    std::string name;                        // the template's file stem
    std::string error;                       // a stage that failed on it; empty when none
    std::vector<std::string> base_findings;  // of the unseeded template against its profile
    std::vector<Outcome> outcomes;           // one per kind, in the order of all_faults()
    // What the program reads in the unseeded template: its body paragraphs and its headings
    // of levels 1 and 2 (a kind with none of its paragraphs is seeded nowhere).
    std::size_t body_paragraphs = 0, chapter_titles = 0, level2_headings = 0;
};

// Extracts the template's profile, checks the unseeded template with it, then seeds each kind
// of fault into its own copy (written in `work_dir`) and checks that copy with the same
// profile. Never throws: a failure is the result's error.
TemplateResult seed_and_check(const std::string& template_path, const std::string& work_dir);

// The table: a template a row, a kind a column; each cell «✓» (found) or «✗» (missed; «✗·»
// where the profile states nothing of the kind), with «+n» for the other findings its seeding
// added, «—» where nothing of the kind was there to seed; then the sums. With `details`,
// every seeded target and every added finding.
std::string render_table(const std::vector<TemplateResult>& results, bool details);

}  // namespace seedfaults
