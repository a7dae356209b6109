// Exact arithmetic on non-negative whole numbers held as decimal text. Thesis numbers
// («第99999999999999999999章», «[99999999999]») may exceed any machine integer; these keep
// them exact as canonical decimal text (ASCII digits, no leading zeros, "0" for zero).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::dec {

// Unicode decimal digits -> canonical text; other characters are passed over; "0" for a
// text without a non-zero digit.
std::string canon(std::string_view digits);
// <0, 0, >0 as a is below, equal to or above b (both canonical).
int cmp(const std::string& a, const std::string& b);
// Orders canonical texts by value.
struct Less {
    bool operator()(const std::string& a, const std::string& b) const { return cmp(a, b) < 0; }
};
// a + k (k may be negative; the result must not be negative).
std::string add(const std::string& a, std::int64_t k);
// a + b.
std::string add(const std::string& a, const std::string& b);
// a − b, for a ≥ b.
std::string sub(const std::string& a, const std::string& b);

// The numbers missing between the smallest and the largest of a list of numbers (canonical
// texts, in any order, repeats allowed): the first `most_listed` of them in ascending order,
// and how many there are in all. Only the gaps between neighbouring distinct numbers are
// walked, so a list holding [1] and [99999999999] costs no more than any other.
struct MissingNumbers {
    std::vector<std::string> listed;
    std::string count = "0";
};
MissingNumbers missing_numbers(std::vector<std::string> numbers, std::size_t most_listed);

}  // namespace qorv::dec
