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

// How a write goes beyond its inputs. The default is every caller's but the writer's own tests.
struct WriteOptions {
    // A seam for tests: the data of this entry (copied, replaced or added) fails to read while
    // the package is being written, after earlier entries have gone out, to show that a failed
    // write leaves nothing behind. Empty: no failure.
    std::string fail_entry;
};

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements, const WriteOptions& options = {});
void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml);

}  // namespace qorv::docxutils
