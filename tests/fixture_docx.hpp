// Small .docx fixtures for tests: a ZIP with the given entries, written with libzip.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace fixture {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP at `path` holding `entries` in order (Deflate, or stored when `stored`);
// returns `path`.
std::string make_docx(const std::string& path, const Entries& entries, bool stored = false);

// A minimal word/document.xml around `body_xml` (the children of w:body).
std::string document_xml(const std::string& body_xml);

// The entries of a minimal package: content types, package rels, document, optional extras.
Entries minimal_package(const std::string& body_xml, const Entries& extra = {});

}  // namespace fixture
