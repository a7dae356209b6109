// Test-only fault injection for the package writer: lets a test make a write fail half-way,
// after earlier entries have already gone to disk, to see that nothing is left behind.
#pragma once
#include <string>

namespace qorv::docxutils::writer_testing {

// The next write_docx_files call fails while writing the data of the entry `name` (one shot;
// the empty name switches it off).
void fail_while_writing(const std::string& name);

}  // namespace qorv::docxutils::writer_testing
