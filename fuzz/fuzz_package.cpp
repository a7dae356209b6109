// Arbitrary bytes as a .docx file: the ZIP layer, then every package reader on whatever it
// lets through (main part, paragraphs, margins, tables, serialisation round trip, styles,
// comments).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorv::fuzz;
    const std::string& path = scratch_path("package");
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    exercise_readers(path);
    return 0;
}
