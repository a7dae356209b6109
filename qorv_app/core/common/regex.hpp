// Regular expressions on PCRE2 in UTF + UCP mode with LF newlines.
// Patterns are written as the text rules state them; before compiling, `\s`/`\S` are
// rewritten to the one white-space set of text::is_space (PCRE2's own \s differs),
// and `\uXXXX` escapes become `\x{XXXX}` (also `\Z` -> `\z`, `{,n}` -> `{0,n}`, and a '['
// inside a class is a plain character). Compile each pattern once (a static Regex): a
// Regex is read-only after construction and may be shared between threads.
// A match attempt that exceeds the backtracking limits counts as no match; a subject that
// is not UTF-8 throws qorv::DecodeError.
// Offsets in Match are byte offsets into the subject; use the string accessors.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::rx {

enum Flags : std::uint32_t {
    NONE = 0,
    IGNORECASE = 1u << 0,
    MULTILINE = 1u << 1,
    DOTALL = 1u << 2,
    VERBOSE = 1u << 3,
};

class Regex {
public:
    // Throws qorv::Error when the pattern does not compile (a programming fault).
    explicit Regex(std::string_view pattern, std::uint32_t flags = NONE);
    const std::string& pattern() const { return pattern_; }
    int group_count() const { return groups_; }
    // Group number for a named group, or -1.
    int group_index(std::string_view name) const;
    const void* code() const;
    // The pattern compiled anchored at the start (and, with `at_end`, at the end too).
    // Anchoring asked for at match time would keep the JIT from running, so these are
    // compiled on first use, once for every copy of this Regex and every thread.
    const void* anchored_code(bool at_end) const;

    struct Compiled;

private:
    std::string pattern_;
    std::shared_ptr<Compiled> code_;
    int groups_ = 0;
};

struct Match {
    std::string_view subject;  // the text that was searched (caller keeps it alive)
    // Per group (0 = whole match): byte offsets [start, end), or npos when it did not take part.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const Regex* re = nullptr;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    bool matched(int g = 0) const;
    // Text of group g; "" when it did not take part.
    std::string str(int g = 0) const;
    std::string str(std::string_view name) const;
    // Text of group g or nullopt when it did not take part.
    std::optional<std::string> group(int g) const;
    std::optional<std::string> group(std::string_view name) const;
    std::size_t start(int g = 0) const { return spans.at(g).first; }
    std::size_t end(int g = 0) const { return spans.at(g).second; }
    // Code-point offsets of group g (for callers that count positions in code points).
    std::size_t cp_start(int g = 0) const;
    std::size_t cp_end(int g = 0) const;
};

// Anchored at the start of the text.
std::optional<Match> match(const Regex& re, std::string_view s);
// Anchored at both ends.
std::optional<Match> fullmatch(const Regex& re, std::string_view s);
// Leftmost match anywhere.
std::optional<Match> search(const Regex& re, std::string_view s, std::size_t from_byte = 0);
bool test(const Regex& re, std::string_view s);  // search() found something
// Non-overlapping matches, left to right (an empty match advances by one code point).
std::vector<Match> finditer(const Regex& re, std::string_view s);
// The text of every match: the whole match when the pattern has no groups, else group 1
// (with several groups use finditer).
std::vector<std::string> findall(const Regex& re, std::string_view s);
// Every match (the first `count`; 0: all) replaced by a template in which \1..\99 and
// \g<name>/\g<1> refer to groups.
std::string sub(const Regex& re, std::string_view repl, std::string_view s, std::size_t count = 0);
std::string sub_fn(const Regex& re, const std::function<std::string(const Match&)>& fn,
                   std::string_view s, std::size_t count = 0);
// The pieces between matches (at most `maxsplit` splits; 0: all), each match's captured
// groups in between; a group that did not take part gives "".
std::vector<std::string> split(const Regex& re, std::string_view s, std::size_t maxsplit = 0);

// The pattern after the \s and \u rewrites (for tests).
std::string translate(std::string_view pattern);

}  // namespace qorv::rx
