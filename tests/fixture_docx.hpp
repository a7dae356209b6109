// Small .docx fixtures for tests: a ZIP with the given entries, written with libzip.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace fixture {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One entry with its own compression choice. The constructor takes all three values, so that
// a braced list of name/data pairs still means Entries and never this.
struct Entry {
    Entry(std::string name, std::string data, bool stored)
        : name(std::move(name)), data(std::move(data)), stored(stored) {}
    std::string name;
    std::string data;
    bool stored;  // true: stored; false: Deflate
};
using EntryList = std::vector<Entry>;

// Writes a ZIP holding `entries` in order (Deflate, or stored when `stored`) and returns its
// path. `dir_or_path` is the file to write, or an existing folder in which a file of a fresh
// name is made.
std::string make_docx(const std::string& dir_or_path, const Entries& entries, bool stored = false);
// The same with a compression choice per entry.
std::string make_docx(const std::string& dir_or_path, const EntryList& entries);

// A minimal word/document.xml around `body_xml` (the children of w:body).
std::string document_xml(const std::string& body_xml);

// The entries of a minimal package: content types, package rels, document, optional extras.
Entries minimal_package(const std::string& body_xml, const Entries& extra = {});

}  // namespace fixture
