// Change records as the correction's passes make them, for the tests of what is built from
// the records (comments, change lists, change reports).
#pragma once
#include <string>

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

}  // namespace changetest
