// A written document opened for a test: its package, its tree, and its paragraphs (every w:p
// in document order) with their texts.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"

namespace opened {

struct Doc {
    std::unique_ptr<qorv::zipio::Archive> z;
    std::unique_ptr<qorv::xml::Element> root;
    std::vector<qorv::xml::Element*> ps;
    std::vector<std::string> texts;
};

inline Doc open_doc(const std::string& path) {
    Doc d;
    qorv::docxutils::DocumentHandle h = qorv::docxutils::load(path);
    d.z = std::move(h.package);
    d.root = std::move(h.root);
    d.ps = d.root->iter(qorv::wn::p);
    for (auto* e : d.ps) d.texts.push_back(e->itertext_of(qorv::wn::t));
    return d;
}

}  // namespace opened
