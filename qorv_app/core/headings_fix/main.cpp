#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"

namespace qorv::headings_fix {

// Placeholder until the correction driver is in.
int main(const std::vector<std::string>&, std::ostream&) { throw Error("headings-fix is not available"); }

}  // namespace qorv::headings_fix
