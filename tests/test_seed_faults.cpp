// The fault-seeding tool over the shared corpus's templates: each template's own profile must
// find every seeded fault, and no seeded fault may add any other finding.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/corpus.hpp"
#include "tests/seed_faults.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_seed_faults {

using seedfaults::Fault;

TEST(SeedFaults, EachTemplateFindsWhatItsRuleStatesAndNothingElse) {
    corpus::TempDir dir("seed_faults");
    std::vector<seedfaults::TemplateResult> results;
    std::map<Fault, int> seeded;
    for (const std::string& t : corpus::templates()) {
        results.push_back(seedfaults::seed_and_check(t, dir.path));
        const seedfaults::TemplateResult& r = results.back();
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.error, "");
        for (const seedfaults::Outcome& o : r.outcomes) {
            if (!o.seeded) continue;
            SCOPED_TRACE(std::string(seedfaults::fault_name(o.fault)) + " " + o.target);
            ++seeded[o.fault];
            EXPECT_EQ(o.other_added, std::vector<std::string>{});
            // The profile states every element a fault of these kinds changes: the template
            // shows each of them.
            EXPECT_TRUE(o.rule_states) << "the profile states nothing of it";
            EXPECT_TRUE(o.found) << "missed";
        }
    }
    // Every kind finds a place in some template: a kind seeded nowhere would measure nothing.
    for (Fault f : seedfaults::all_faults()) EXPECT_GT(seeded[f], 0) << seedfaults::fault_name(f);
    std::cout << seedfaults::render_table(results, false);
}
}  // namespace test_seed_faults
