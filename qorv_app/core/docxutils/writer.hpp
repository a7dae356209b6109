// The package writer: a new package from a source archive with parts replaced or added.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qorv::docxutils {

// Part name -> complete new text; remembers the order in which names were first stored.
struct PartReplacements {
    std::vector<std::pair<std::string, std::string>> items;

    void set(const std::string& name, std::string text);
    const std::string* get(const std::string& name) const;
    bool has(const std::string& name) const { return get(name) != nullptr; }
    bool empty() const { return items.empty(); }
};

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements);
void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml);

}  // namespace qorv::docxutils
