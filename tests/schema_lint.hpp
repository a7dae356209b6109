// Schema validation of package parts for tests, with xmllint: each distinct part (the same
// bytes, schema and stripping) is validated once, however many copies hold it, and the
// validator runs on several parts at once, as many as there are cores for this process.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace schema {

// xmllint's messages about one part, its file name and line numbers taken out (the same fault
// a few lines further is the same fault); "fails to validate" is one of them when it fails.
// A part the package does not hold has the one message "(no such part)".
using Messages = std::multiset<std::string>;

class Batch {
public:
    // Scratch files go into `work_dir` (made when missing).
    explicit Batch(std::string work_dir);

    // Queues `data` for validation against the schema file `xsd`, with Word's Markup
    // Compatibility extensions stripped first (by the shared mce_strip tool) when `strip`.
    // Returns the handle of its messages; queuing the same again returns the same handle.
    std::size_t add(const std::string& data, const std::string& xsd, bool strip);
    // The same for a part of a package; a part that the package lacks is not validated.
    std::size_t add_part(const std::string& docx, const std::string& part, const std::string& xsd, bool strip);

    // Validates what is queued and not yet validated; the tool runs are stopped once
    // `timeout_seconds` have passed since the start, all of them together: a guard against a
    // validator that hangs, far above what the largest test needs on a small busy machine.
    // Returns "" or what kept a tool from running (then messages are incomplete).
    std::string run(int timeout_seconds = 600);

    const Messages& messages(std::size_t handle) const;
    // How many parts were validated (distinct ones, those of missing parts not counted).
    std::size_t validated() const;

private:
    struct Item {
        std::string raw, xsd;  // the file holding the bytes; the schema
        bool strip = false;
        bool done = false;
        Messages messages;
    };
    std::string dir_;
    std::vector<Item> items_;
    std::unordered_map<std::string, std::size_t> index_;  // digest of bytes, schema and stripping -> item
    std::size_t missing_ = static_cast<std::size_t>(-1);
};

// The messages of `copy` that `source` does not have as often (one entry per extra one).
std::vector<std::string> new_messages(const Messages& source, const Messages& copy);
// The messages of `copy` that `source` does not have at all (each once).
std::vector<std::string> new_kinds(const Messages& source, const Messages& copy);
// The number of cores this process may run on.
unsigned cores();

}  // namespace schema
