// Shared pieces of the fuzz targets: splitting one input into document parts, writing a
// package to a scratch file in memory-backed storage, running every package reader on it, and
// the oracles that turn a wrong result into a crash the fuzzer records.
//
// The rule every target enforces: hostile input may end a call with one of the failure kinds
// of qorv_app/core/common/errors.hpp (all derive from qorv::Error); any other exception, a
// sanitizer report, a hang or a blown memory limit is a fault.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"

namespace qorv::fuzz {

// Separates the parts of one input. It can never occur in valid UTF-8, so no real part holds it.
inline constexpr std::string_view SEP{"\xFE\xFF\xFE\xFF", 4};

// The first n-1 separators cut the input; the last part keeps the rest. Missing parts are empty.
std::vector<std::string_view> split_parts(std::string_view data, std::size_t n);
// The parts joined with SEP (the seed maker's inverse of split_parts).
std::string join_parts(const std::vector<std::string>& parts);

// A per-process file in /dev/shm (or /tmp) named after `tag`; the same path on every call.
const std::string& scratch_path(std::string_view tag);
void write_bytes(const std::string& path, std::string_view data);

struct ZipEntry {
    std::string name;
    std::string_view data;
};
// A ZIP archive holding the entries in order; stored (fast) unless `deflate`.
void write_zip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate = false);
// The word/document.xml, word/styles.xml and word/comments.xml of a package; an empty part is
// left out of the archive, so that missing parts are exercised too.
void write_package(const std::string& path, std::string_view document, std::string_view styles,
                   std::string_view comments);

// Aborts with a message: the fuzzer keeps the input as a crash.
[[noreturn]] void fault(std::string_view what, std::string_view detail = {});

// js::dump of a record made from valid input; a failure to write it is a fault.
std::string dump_checked(const Json& j, std::string_view what);

// Serialising a parsed part and parsing the text again must succeed and give the same tree
// (tags, attributes, text and tails; a carriage return may come back as a line feed, as
// XML's line-end handling makes it).
void check_round_trip(const xml::Element& root);

// Every package reader on the file: load + paragraphs + margins + tables + round trip of the
// main part, load_styles (+ style_xml of the first styles), comments. Each reader may fail
// only with a qorv::Error.
void exercise_readers(const std::string& path);

}  // namespace qorv::fuzz
