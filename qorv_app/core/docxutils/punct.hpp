// Half-width to full-width punctuation inside Chinese text, for one text and for the
// text of one paragraph. Conservative: a mark changes only where the character
// before it (or, for parentheses, the inside of the pair) is a CJK ideograph.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"

namespace qorv::docxutils {

// Key ("comma", "semicolon", "colon", "question", "exclaim", "parenthesis") -> number of
// marks replaced (integer >= 1). A key is present only when something of its kind was
// replaced; keys stand in the order of their first replacement. A parenthesis pair counts 2.
using PunctCounts = Json;

// Whether a text holds any of the ASCII marks that may be converted (, ; : ? ! ( )); a text
// without them stays as it is.
bool has_convertible_mark(std::string_view text) noexcept;

namespace detail {

// True when the first code point of ch is a CJK ideograph (U+3400..U+9FFF); false for "".
bool is_cjk(std::string_view ch);

}  // namespace detail

// The positions (code points of `cps`) of the marks the rules convert, ascending: «,;:?!»
// straight after a CJK ideograph, and parentheses paired with a CJK ideograph inside (a pair
// around Latin words only, «神经网络(Neural Network)», stays). Never a mark of a web address
// («https://…», «www.…», as far as it runs in printable ASCII). What the correction converts
// and the check counts, both.
std::vector<std::size_t> convertible_marks(const std::u32string& cps);

// (new text, counts). The new text has the same number of code points; each position keeps
// its code point or takes that code point's full-width form.
std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text);

// Key -> label, in the fixed summary order comma, semicolon, colon, question, exclaim,
// parenthesis.
extern const std::vector<std::pair<std::string, std::string>> PUNCT_LABELS;

// Applies the rules to the paragraph's own text (its w:t elements joined, text boxes and
// fallback copies left out, as its paragraph record reads it), so that the character before
// a mark and the inside of a pair are read across runs; each converted mark is written into
// the w:t that holds it and only changed elements are rewritten. Returns the counts.
PunctCounts replace_punct_in_paragraph(xml::Element& p);

// «label ×n» items in the fixed order joined by "；"; "" when no known key is present.
std::string punct_counts_summary(const PunctCounts& counts);

// Sum of all counts; 0 for an empty or null map.
std::int64_t punct_total(const PunctCounts& counts);

}  // namespace qorv::docxutils
