// Failure kinds shared by every stage. Each carries a message a user can read.
#pragma once
#include <stdexcept>
#include <string>

namespace qorv {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file at a path cannot be opened or read (missing, permission, a folder).
struct FileError : Error {
    using Error::Error;
};

// The bytes are not a ZIP archive, or an entry is damaged (CRC, method, size cap).
struct BadZipError : Error {
    using Error::Error;
};

// The package lacks an entry that the operation needs.
struct MissingEntryError : Error {
    using Error::Error;
};

// A part is not valid UTF-8.
struct DecodeError : Error {
    using Error::Error;
};

// A part is not well-formed XML, or breaks a parser limit (DTD, nesting depth).
struct ParseError : Error {
    using Error::Error;
};

// The package opens and parses, but its main part is no document the readers can read: a
// package saved as Strict Open XML, or a main part whose root is not w:document.
struct UnreadableDocumentError : Error {
    using Error::Error;
};

// A value that must be a number is not one (profile values, command options).
struct ValueError : Error {
    using Error::Error;
};

// Writing a result failed, or would overwrite the user's own file.
struct WriteError : Error {
    using Error::Error;
};

// The orderly stop of a stage after its usage text. Deliberately not derived from
// std::exception so that a best-effort `catch (const std::exception&)` never swallows it.
struct StageExit {
    int status = 0;
};

}  // namespace qorv
