// A well-formed package whose word/document.xml, word/styles.xml and word/comments.xml are the
// fuzzed bytes (three parts separated by SEP; an empty part is left out), so that mutations
// reach the XML parser and the record readers instead of dying at the ZIP layer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorv::fuzz;
    const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& path = scratch_path("parts");
    write_package(path, parts[0], parts[1], parts[2]);
    exercise_readers(path);
    return 0;
}
