// The package writer: a new package from a source archive with parts replaced or added.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::docxutils {

// A part's text as raw deflate data, with what the archive's header records of the text: a
// part of megabytes is held at a fraction of its size from the moment it is written.
struct PackedPart {
    std::string deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Packs a text handed over in pieces (zlib's default level, as the writer's own).
class PartPacker {
public:
    PartPacker();
    ~PartPacker();
    PartPacker(const PartPacker&) = delete;
    PartPacker& operator=(const PartPacker&) = delete;
    void feed(std::string_view piece);
    PackedPart finish();

private:
    struct State;
    std::unique_ptr<State> st_;
};

// Part name -> complete new text; remembers the order in which names were first stored.
// A part may be stored packed instead (set_packed); get() answers only for text.
struct PartReplacements {
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::pair<std::string, PackedPart>> packed;

    void set(const std::string& name, std::string text);
    void set_packed(const std::string& name, PackedPart part);
    const std::string* get(const std::string& name) const;
    const PackedPart* get_packed(const std::string& name) const;
    bool has(const std::string& name) const { return get(name) != nullptr || get_packed(name) != nullptr; }
    bool empty() const { return items.empty() && packed.empty(); }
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
