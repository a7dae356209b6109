// Text helpers private to the reference reformatter: white-space collapsing and the places
// where a full stop belongs to a token (a URL, a DOI, an address, a dotted name, a number)
// and must neither be split at nor get a blank after it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::ref_reformat::detail {

// Every run of white space (line feeds included) becomes one blank, or one ideographic space
// where the run holds one (the author's spacing of Chinese text); the ends are trimmed.
std::string collapse_ws(std::string_view s);

// Byte ranges [start, end) of URLs, DOIs, e-mail addresses and host names in a text.
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
Spans protected_spans(std::string_view s);

// Whether the full stop at byte `at` belongs to a token: it lies in one of `spans`, stands
// between two digits (a decimal number, a version), joins a letter or digit to a lower-case
// letter (a file or host name such as «Node.js»), or stands among initials («S.B.Kotsiantis»,
// «U.S.», «U.S．», «J.R. R.»), which are kept as written.
bool dot_is_protected(std::string_view s, std::size_t at, const Spans& spans);

// Byte offset of the full stop at which an entry's head splits into author and title: the
// first "." or "。" followed, after optional white space, by a character that is no
// lower-case ASCII letter, white space, full stop, comma or semicolon; a full stop right
// after a comma, enumeration comma, semicolon or colon (a stray «,.» in an author list) and
// one inside a token do not count. None when the head does not split.
std::optional<std::size_t> author_split(std::string_view head);
// Every full stop at which the head could split so, in order; the first is author_split's.
// More than one, and the reading cannot tell author from title («Charles A.Bell.深入…»,
// «王珊.萨师煊.数据库…»).
std::vector<std::size_t> author_splits(std::string_view head);

// Whether a text's brackets fail to pair up: a closing bracket with no opening one of its kind
// before it, or an opening one never closed. Half- and full-width forms of a kind pair with
// each other («(2）»); the kinds are round, square, 【】, 〔〕, curly, 《》 and 〈〉.
bool stray_brackets(std::string_view s);

}  // namespace qorv::ref_reformat::detail
