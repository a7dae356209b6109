// Decimal text arithmetic over OpenSSL's big numbers, with a machine-integer fast path for
// the small numbers that nearly every thesis holds.
#include "qorv_app/core/common/decimal.hpp"

#include <openssl/bn.h>

#include <algorithm>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::dec {

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn_from(const std::string& canon) {
    BIGNUM* b = nullptr;
    // With b null, BN_dec2bn allocates the number itself, and the returned Bn then owns it; a
    // result of 0 means nothing was converted.
    if (BN_dec2bn(&b, canon.c_str()) == 0 || !b) throw Error("十进制数转换失败：" + canon);
    return Bn(b);
}

std::string bn_text(const BIGNUM* b) {
    char* s = BN_bn2dec(b);
    if (!s) throw Error("十进制数转换失败");
    std::string out(s);
    // The text was allocated by OpenSSL, so it is copied first and released with OpenSSL's own
    // function.
    OPENSSL_free(s);
    return out;
}

// Both operands short enough for a machine integer, with room for their sum.
bool small(const std::string& a, const std::string& b) { return a.size() < 18 && b.size() < 18; }

}  // namespace

std::string canon(std::string_view digits) {
    std::string out;
    for (char32_t c : text::decode(digits)) {
        const int d = text::digit_value(c);
        if (d < 0) continue;
        // Zeros are dropped only before the first non-zero digit, so "0070" becomes "70".
        if (out.empty() && d == 0) continue;
        out.push_back(static_cast<char>('0' + d));
    }
    return out.empty() ? "0" : out;
}

int cmp(const std::string& a, const std::string& b) {
    // Without leading zeros the longer text is the larger number, as "100" over "99"; at equal
    // length, character order is value order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string add(const std::string& a, std::int64_t k) {
    // At most 17 digits plus a k below 2^60 in size stays well inside 64 bits.
    if (a.size() < 18 && k > -(std::int64_t{1} << 60) && k < (std::int64_t{1} << 60))
        return std::to_string(std::stoll(a) + k);
    Bn b = bn_from(a);
    // Adding 1 before negating keeps the smallest int64 from overflowing; for k = -5 this gives 4
    // + 1 = 5.
    const BN_ULONG mag = k < 0 ? static_cast<BN_ULONG>(-(k + 1)) + 1 : static_cast<BN_ULONG>(k);
    if ((k < 0 ? BN_sub_word(b.get(), mag) : BN_add_word(b.get(), mag)) != 1) throw Error("十进制数运算失败");
    return bn_text(b.get());
}

std::string add(const std::string& a, const std::string& b) {
    if (small(a, b)) return std::to_string(std::stoll(a) + std::stoll(b));
    Bn x = bn_from(a), y = bn_from(b);
    if (BN_add(x.get(), x.get(), y.get()) != 1) throw Error("十进制数运算失败");
    return bn_text(x.get());
}

std::string sub(const std::string& a, const std::string& b) {
    if (small(a, b)) return std::to_string(std::stoll(a) - std::stoll(b));
    Bn x = bn_from(a), y = bn_from(b);
    if (BN_sub(x.get(), x.get(), y.get()) != 1) throw Error("十进制数运算失败");
    return bn_text(x.get());
}

MissingNumbers missing_numbers(std::vector<std::string> numbers, std::size_t most_listed) {
    // Sorting by value puts "9" before "10" and brings equal numbers together, which std::unique
    // relies on.
    std::sort(numbers.begin(), numbers.end(), Less{});
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    MissingNumbers out;
    // Written as k + 1 because size() - 1 would wrap round on an empty list.
    for (std::size_t k = 0; k + 1 < numbers.size(); ++k) {
        // Neighbours 3 and 7 give 7 - 3 - 1 = 3, the numbers 4, 5 and 6.
        const std::string gap = sub(sub(numbers[k + 1], numbers[k]), "1");
        if (gap == "0") continue;
        out.count = add(out.count, gap);
        // Listing stops at the limit while the count goes on: with most_listed 2, that gap lists 4
        // and 5 but still counts 3.
        for (std::string n = add(numbers[k], 1); out.listed.size() < most_listed && cmp(n, numbers[k + 1]) < 0;
             n = add(n, 1))
            out.listed.push_back(n);
    }
    return out;
}

}  // namespace qorv::dec
