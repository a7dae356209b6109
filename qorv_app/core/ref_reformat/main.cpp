#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace qorv::ref_reformat {

// Placeholder until the reference reformatter is in.
int main(const std::vector<std::string>&, std::ostream&) { throw Error("ref-reformat is not available"); }

}  // namespace qorv::ref_reformat
