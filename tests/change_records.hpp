// Change records as the correction's passes make them, for the tests of what is built from
// the records (comments, change lists, change reports), and the records a run returned.
#pragma once
#include <cstddef>
#include <string>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"

namespace changetest {

inline qorv::headings_fix::ChangeRecord rec(const std::string& kind, const std::string& text = "",
                                            const std::string& old = "", const std::string& nw = "",
                                            const std::string& new_name = "", double conf = 0.9, int level = 0) {
    qorv::headings_fix::ChangeRecord r;
    r.kind = kind;
    r.text = text;
    r.level = level;
    r.old = old;
    r.new_ = nw;
    r.new_name = new_name;
    r.conf = conf;
    return r;
}

// The first record of a run (applied, then low-confidence) of `kind` whose text starts with
// `text_start`; null when there is none.
inline const qorv::headings_fix::ChangeRecord* find_rec(const qorv::headings_fix::FixResult& r, const std::string& kind,
                                                        const std::string& text_start) {
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list)
            if (c.kind == kind && qorv::text::starts_with(c.text, text_start)) return &c;
    return nullptr;
}

// The records of a run that change the copy: a hint kind only carries a note for the user.
inline std::size_t change_count(const qorv::headings_fix::FixResult& r) {
    std::size_t n = 0;
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list)
            if (!qorv::headings_fix::is_hint_kind(c.kind)) ++n;
    return n;
}

}  // namespace changetest
