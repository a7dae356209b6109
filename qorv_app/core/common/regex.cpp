// PCRE2-backed regular expressions that behave like the pattern language the text rules
// are written in: one white-space set for \s, \uXXXX escapes, \Z, iteration in which an
// empty match advances by one code point, template substitution, and a split that keeps
// captured groups.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "qorv_app/core/common/regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <mutex>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::rx {

namespace {

// The members of text::is_space as class ranges.
constexpr std::string_view kSpaceRanges =
    "\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
    "\\x{202f}\\x{205f}\\x{3000}";

// Hostile text must not hang a check. Beyond these limits a match attempt gives up and
// counts as "no match": every caller then sees the text as not showing the pattern, which
// is the safe outcome for a rule, rather than an error for the whole document.
// The memory bounds leave room for a repetition over a few million characters.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kHeapLimitKiB = 1024 * 1024;
constexpr std::size_t kJitStackMax = 64 * 1024 * 1024;

std::string pcre2_message(int code) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buf));
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// \uXXXX / \UXXXXXXXX at p[i] (p[i] == '\\'): the \x{...} form, or "" when malformed.
std::string unicode_escape(std::string_view p, std::size_t i, std::size_t& consumed) {
    const std::size_t width = p[i + 1] == 'u' ? 4 : 8;
    if (i + 2 + width > p.size()) return {};
    for (std::size_t k = 0; k < width; ++k) {
        if (!is_hex(p[i + 2 + k])) return {};
    }
    consumed = 2 + width;
    return "\\x{" + std::string(p.substr(i + 2, width)) + "}";
}

// Leading global inline flags "(?imsx)" that turn on verbose mode.
bool leading_verbose(std::string_view p) {
    std::size_t i = 0;
    while (p.substr(i, 2) == "(?") {
        std::size_t j = i + 2;
        bool x = false;
        while (j < p.size() && std::string_view("aiLmsux").find(p[j]) != std::string_view::npos) {
            x |= p[j] == 'x';
            ++j;
        }
        if (j == i + 2 || j >= p.size() || p[j] != ')') return false;
        if (x) return true;
        i = j + 1;
    }
    return false;
}

// Rewrites one character class starting at p[i] == '['; returns false when it is not
// terminated (the caller copies the rest and lets PCRE2 report it).
bool translate_class(std::string_view p, std::size_t& i, std::string& out) {
    std::size_t j = i + 1;
    bool negated = false;
    if (j < p.size() && p[j] == '^') {
        negated = true;
        ++j;
    }
    std::string body;
    bool not_space = false;
    bool first = true;
    while (j < p.size()) {
        const char c = p[j];
        if (c == ']' && !first) break;
        first = false;
        if (c == '\\' && j + 1 < p.size()) {
            const char d = p[j + 1];
            std::size_t used = 0;
            if (d == 's') {
                body += kSpaceRanges;
                j += 2;
            } else if (d == 'S') {
                not_space = true;
                j += 2;
            } else if ((d == 'u' || d == 'U') &&
                       !unicode_escape(p, j, used).empty()) {
                body += unicode_escape(p, j, used);
                j += used;
            } else {
                body += p.substr(j, 2);
                j += 2;
            }
        } else if (c == '[') {
            // A '[' inside a class is a plain character here; PCRE2 would start a POSIX
            // class such as [:alpha:] with it.
            body += "\\[";
            ++j;
        } else {
            body += c;
            ++j;
        }
    }
    if (j >= p.size()) return false;
    i = j + 1;
    if (!not_space) {
        out += negated ? "[^" : "[";
        out += body;
        out += ']';
        return true;
    }
    // PCRE2's own \S differs from the white-space set, and a class cannot subtract, so a
    // class holding \S becomes an alternation: [X\S] = X or non-space; [^X\S] = space
    // and not X.
    if (!body.empty() && body[0] == '^') body.insert(body.begin(), '\\');
    const std::string space = "[" + std::string(kSpaceRanges) + "]";
    const std::string nonspace = "[^" + std::string(kSpaceRanges) + "]";
    if (body.empty()) {
        out += negated ? space : nonspace;
    } else if (negated) {
        out += "(?:(?![" + body + "])" + space + ")";
    } else {
        out += "(?:" + nonspace + "|[" + body + "])";
    }
    return true;
}

std::string translate_with(std::string_view p, bool verbose) {
    verbose = verbose || leading_verbose(p);
    std::string out;
    out.reserve(p.size() + 16);
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char d = p[i + 1];
            std::size_t used = 0;
            if (d == 's') {
                out += '[';
                out += kSpaceRanges;
                out += ']';
                i += 2;
            } else if (d == 'S') {
                out += "[^";
                out += kSpaceRanges;
                out += ']';
                i += 2;
            } else if (d == 'Z') {
                out += "\\z";
                i += 2;
            } else if ((d == 'u' || d == 'U') && !unicode_escape(p, i, used).empty()) {
                out += unicode_escape(p, i, used);
                i += used;
            } else {
                out += p.substr(i, 2);
                i += 2;
            }
        } else if (c == '[') {
            if (!translate_class(p, i, out)) {
                out += p.substr(i);
                break;
            }
        } else if (c == '(' && p.substr(i, 3) == "(?#") {
            const std::size_t end = p.find(')', i);
            const std::size_t stop = end == std::string_view::npos ? p.size() : end + 1;
            out += p.substr(i, stop - i);
            i = stop;
        } else if (c == '#' && verbose) {
            const std::size_t end = p.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? p.size() : end;
            out += p.substr(i, stop - i);
            i = stop;
        } else if (c == '{' && i + 1 < p.size() && p[i + 1] == ',') {
            // "{,n}" is a quantifier {0,n} here; PCRE2 would read it as literal text.
            std::size_t j = i + 2;
            while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
            if (j > i + 2 && j < p.size() && p[j] == '}') {
                out += "{0";
                out += p.substr(i + 1, j + 1 - (i + 1));
                i = j + 1;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

const pcre2_code* as_code(const Regex& re) { return static_cast<const pcre2_code*>(re.code()); }

// Per-thread match context with the limits and a JIT stack larger than the default.
struct ThreadMatchContext {
    pcre2_match_context* ctx = nullptr;
    pcre2_jit_stack* stack = nullptr;
    ThreadMatchContext() {
        ctx = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(ctx, kMatchLimit);
        pcre2_set_heap_limit(ctx, kHeapLimitKiB);
        stack = pcre2_jit_stack_create(64 * 1024, kJitStackMax, nullptr);
        if (stack) pcre2_jit_stack_assign(ctx, nullptr, stack);
    }
    ~ThreadMatchContext() {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(ctx);
    }
    ThreadMatchContext(const ThreadMatchContext&) = delete;
    ThreadMatchContext& operator=(const ThreadMatchContext&) = delete;
};

pcre2_match_context* match_context() {
    thread_local ThreadMatchContext tmc;
    return tmc.ctx;
}

// One match block per thread, grown to the most groups a pattern asked for: a match attempt
// reads it only until it returns (the spans are copied out), so attempts one inside another's
// callback can share it, and no attempt allocates one of its own.
struct ThreadMatchData {
    pcre2_match_data* md = nullptr;
    std::uint32_t pairs = 0;
    ~ThreadMatchData() { pcre2_match_data_free(md); }
};

pcre2_match_data* match_data(const Regex& re) {
    thread_local ThreadMatchData t;
    const auto want = static_cast<std::uint32_t>(re.group_count()) + 1;
    if (want > t.pairs) {
        pcre2_match_data* md = pcre2_match_data_create(std::max<std::uint32_t>(want, 16), nullptr);
        if (!md) throw Error("正则表达式匹配内存不足");
        pcre2_match_data_free(t.md);
        t.md = md;
        t.pairs = std::max<std::uint32_t>(want, 16);
    }
    return t.md;
}

// One matching session over a subject: the UTF-8 check is done on the first attempt only.
class Matcher {
public:
    Matcher(const Regex& re, std::string_view s) : re_(re), s_(s) {}

    std::optional<Match> run(std::size_t from, std::uint32_t options) {
        pcre2_match_data* md = attempt(from, options);
        if (!md) return std::nullopt;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        Match m;
        m.subject = s_;
        m.re = &re_;
        const auto n = static_cast<std::size_t>(re_.group_count()) + 1;
        m.spans.resize(n, {Match::npos, Match::npos});
        for (std::size_t g = 0; g < n && g < pcre2_get_ovector_count(md); ++g) {
            if (ov[2 * g] != PCRE2_UNSET) m.spans[g] = {ov[2 * g], ov[2 * g + 1]};
        }
        return m;
    }

    // Whether the pattern matches from `from`, without the spans.
    bool found(std::size_t from, std::uint32_t options) { return attempt(from, options) != nullptr; }

private:
    // One match attempt: the thread's match block holding the match, or null for none.
    pcre2_match_data* attempt(std::size_t from, std::uint32_t options) {
        if (from > s_.size()) return nullptr;
        pcre2_match_data* const md = match_data(re_);
        if (checked_) options |= PCRE2_NO_UTF_CHECK;
        // Anchoring goes into the compiled pattern, where the JIT can serve it.
        const pcre2_code* code = as_code(re_);
        if (options & PCRE2_ANCHORED) {
            code = static_cast<const pcre2_code*>(re_.anchored_code((options & PCRE2_ENDANCHORED) != 0));
            options &= ~(PCRE2_ANCHORED | PCRE2_ENDANCHORED);
        }
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s_.data()), s_.size(), from, options, md,
                             match_context());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s_.data()), s_.size(), from,
                             options | PCRE2_NO_JIT, md, match_context());
        }
        if (rc >= PCRE2_ERROR_UTF8_ERR21 && rc <= PCRE2_ERROR_UTF8_ERR1) {
            // After a UTF error the match data holds the offset of the bad character as its
            // start (the ovector is not set).
            throw DecodeError("文本不是有效的 UTF-8（第 " + std::to_string(pcre2_get_startchar(md)) + " 字节）");
        }
        checked_ = true;
        if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_MATCHLIMIT ||
            rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
            rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            return nullptr;
        }
        if (rc == PCRE2_ERROR_BADUTFOFFSET) {
            throw Error("匹配起点不在字符边界上：" + std::to_string(from));
        }
        if (rc < 0) throw Error("正则表达式匹配失败：" + pcre2_message(rc));
        return md;
    }

public:

    // The next match of a left-to-right scan. After an empty match the next one may not
    // be empty at the same place, but it may start there (so "a*" over "baac" gives
    // "", "aa", "", "").
    std::optional<Match> next() {
        if (done_) return std::nullopt;
        auto m = run(pos_, must_advance_ ? PCRE2_NOTEMPTY_ATSTART : 0);
        if (!m) {
            done_ = true;
            return m;
        }
        must_advance_ = m->start() == m->end();
        pos_ = m->end();
        return m;
    }

private:
    const Regex& re_;
    std::string_view s_;
    bool checked_ = false;
    std::size_t pos_ = 0;
    bool must_advance_ = false;
    bool done_ = false;
};

// A parsed replacement template: literal runs and group references.
struct TemplatePart {
    std::string literal;
    int group = -1;
};

std::vector<TemplatePart> parse_template(const Regex& re, std::string_view t) {
    std::vector<TemplatePart> parts;
    auto lit = [&](std::string_view s) {
        if (parts.empty() || parts.back().group >= 0) parts.push_back({});
        parts.back().literal += s;
    };
    auto group = [&](int g) {
        if (g > re.group_count()) {
            throw Error("替换模板引用了不存在的分组 " + std::to_string(g) + "：" + std::string(t));
        }
        parts.push_back({"", g});
    };
    auto is_oct = [](char c) { return c >= '0' && c <= '7'; };
    auto is_dec = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t k = t.find('\\', i);
        if (k == std::string_view::npos) {
            lit(t.substr(i));
            break;
        }
        lit(t.substr(i, k - i));
        if (k + 1 >= t.size()) throw Error("替换模板以单个反斜杠结尾：" + std::string(t));
        const char c = t[k + 1];
        i = k + 2;
        if (c == 'g') {
            const std::size_t close = t.find('>', i);
            if (i >= t.size() || t[i] != '<' || close == std::string_view::npos) {
                throw Error("替换模板中的 \\g 缺少 <名称>：" + std::string(t));
            }
            const std::string_view name = t.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name.empty()) throw Error("替换模板中的分组名为空：" + std::string(t));
            if (std::all_of(name.begin(), name.end(), is_dec)) {
                // Long digit strings cannot name an existing group; keep stoi in range.
                group(name.size() > 6 ? re.group_count() + 1 : std::stoi(std::string(name)));
            } else {
                const int g = re.group_index(name);
                if (g < 0) {
                    throw Error("替换模板引用了未知的分组名 " + std::string(name) + "：" +
                                std::string(t));
                }
                group(g);
            }
        } else if (c == '0') {
            int v = 0;
            std::size_t n = 0;
            while (n < 2 && i < t.size() && is_oct(t[i])) {
                v = v * 8 + (t[i++] - '0');
                ++n;
            }
            lit(text::from_cp(static_cast<char32_t>(v)));
        } else if (is_dec(c)) {
            if (i < t.size() && is_dec(t[i])) {
                if (is_oct(c) && is_oct(t[i]) && i + 1 < t.size() && is_oct(t[i + 1])) {
                    const int v = (c - '0') * 64 + (t[i] - '0') * 8 + (t[i + 1] - '0');
                    if (v > 0377) throw Error("替换模板中的八进制转义超出范围：" + std::string(t));
                    lit(text::from_cp(static_cast<char32_t>(v)));
                    i += 2;
                } else {
                    group((c - '0') * 10 + (t[i] - '0'));
                    ++i;
                }
            } else {
                group(c - '0');
            }
        } else {
            switch (c) {
            case 'a': lit("\a"); break;
            case 'b': lit("\b"); break;
            case 'f': lit("\f"); break;
            case 'n': lit("\n"); break;
            case 'r': lit("\r"); break;
            case 't': lit("\t"); break;
            case 'v': lit("\v"); break;
            case '\\': lit("\\"); break;
            default:
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    throw Error(std::string("替换模板中有无效的转义 \\") + c + "：" + std::string(t));
                }
                // Any other escaped character stays as written, backslash included.
                lit(t.substr(k, 2));
                break;
            }
        }
    }
    return parts;
}

}  // namespace

// The compiled forms of one pattern: as written, and anchored for match() and fullmatch().
struct Regex::Compiled {
    std::string translated;
    std::uint32_t options = 0;
    pcre2_code* any = nullptr;
    mutable std::once_flag start_once, full_once;
    mutable pcre2_code* start = nullptr;
    mutable pcre2_code* full = nullptr;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() {
        pcre2_code_free(any);
        pcre2_code_free(start);
        pcre2_code_free(full);
    }
};

namespace {

pcre2_code* compile(const std::string& pattern, const std::string& translated, std::uint32_t options) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> cc(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    pcre2_set_newline(cc.get(), PCRE2_NEWLINE_LF);
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                     translated.size(), options, &err, &offset, cc.get());
    if (!code) {
        throw Error("正则表达式无法编译：" + pattern + "（" + pcre2_message(err) + "，位置 " +
                    std::to_string(offset) + "）");
    }
    // Without JIT support (or when it fails) the interpreter serves the same pattern.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

}  // namespace

Regex::Regex(std::string_view pattern, std::uint32_t flags) : pattern_(pattern) {
    auto c = std::make_shared<Compiled>();
    c->translated = translate_with(pattern, (flags & VERBOSE) != 0);
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX;
    if (flags & IGNORECASE) options |= PCRE2_CASELESS;
    if (flags & MULTILINE) options |= PCRE2_MULTILINE;
    if (flags & DOTALL) options |= PCRE2_DOTALL;
    if (flags & VERBOSE) options |= PCRE2_EXTENDED;
    c->options = options;
    c->any = compile(pattern_, c->translated, options);
    std::uint32_t count = 0;
    pcre2_pattern_info(c->any, PCRE2_INFO_CAPTURECOUNT, &count);
    groups_ = static_cast<int>(count);
    code_ = std::move(c);
}

const void* Regex::code() const { return code_->any; }

const void* Regex::anchored_code(bool at_end) const {
    const Compiled& c = *code_;
    // The pattern compiled once already, so these compilations cannot fail but for memory.
    if (at_end) {
        std::call_once(c.full_once, [&] {
            c.full = compile(pattern_, c.translated, c.options | PCRE2_ANCHORED | PCRE2_ENDANCHORED);
        });
        return c.full;
    }
    std::call_once(c.start_once, [&] { c.start = compile(pattern_, c.translated, c.options | PCRE2_ANCHORED); });
    return c.start;
}

int Regex::group_index(std::string_view name) const {
    const std::string n(name);
    const int g = pcre2_substring_number_from_name(static_cast<const pcre2_code*>(code()),
                                                    reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    return g < 0 ? -1 : g;
}

bool Match::matched(int g) const {
    return g >= 0 && static_cast<std::size_t>(g) < spans.size() && spans[g].first != npos;
}

std::optional<std::string> Match::group(int g) const {
    if (g < 0 || static_cast<std::size_t>(g) >= spans.size()) {
        throw Error("正则表达式没有第 " + std::to_string(g) + " 组");
    }
    if (spans[g].first == npos) return std::nullopt;
    return std::string(subject.substr(spans[g].first, spans[g].second - spans[g].first));
}

std::optional<std::string> Match::group(std::string_view name) const {
    const int g = re ? re->group_index(name) : -1;
    if (g < 0) throw Error("正则表达式没有名为 " + std::string(name) + " 的组");
    return group(g);
}

std::string Match::str(int g) const { return group(g).value_or(std::string()); }
std::string Match::str(std::string_view name) const { return group(name).value_or(std::string()); }

std::size_t Match::cp_start(int g) const { return text::length(subject.substr(0, start(g))); }
std::size_t Match::cp_end(int g) const { return text::length(subject.substr(0, end(g))); }

std::optional<Match> match(const Regex& re, std::string_view s) {
    return Matcher(re, s).run(0, PCRE2_ANCHORED);
}

std::optional<Match> fullmatch(const Regex& re, std::string_view s) {
    return Matcher(re, s).run(0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::optional<Match> search(const Regex& re, std::string_view s, std::size_t from_byte) {
    return Matcher(re, s).run(from_byte, 0);
}

bool test(const Regex& re, std::string_view s) { return Matcher(re, s).found(0, 0); }

std::vector<Match> finditer(const Regex& re, std::string_view s) {
    std::vector<Match> out;
    Matcher m(re, s);
    while (auto x = m.next()) out.push_back(std::move(*x));
    return out;
}

std::vector<std::string> findall(const Regex& re, std::string_view s) {
    std::vector<std::string> out;
    const int g = re.group_count() == 0 ? 0 : 1;
    Matcher m(re, s);
    while (auto x = m.next()) out.push_back(x->str(g));
    return out;
}

std::string sub_fn(const Regex& re, const std::function<std::string(const Match&)>& fn,
                   std::string_view s, std::size_t count) {
    std::string out;
    std::size_t last = 0;
    std::size_t n = 0;
    Matcher m(re, s);
    while (count == 0 || n < count) {
        auto x = m.next();
        if (!x) break;
        out.append(s.substr(last, x->start() - last));
        out += fn(*x);
        last = x->end();
        ++n;
    }
    out.append(s.substr(last));
    return out;
}

std::string sub(const Regex& re, std::string_view repl, std::string_view s, std::size_t count) {
    const auto parts = parse_template(re, repl);
    return sub_fn(
        re,
        [&](const Match& m) {
            std::string r;
            for (const auto& p : parts) r += p.group >= 0 ? m.str(p.group) : p.literal;
            return r;
        },
        s, count);
}

std::vector<std::string> split(const Regex& re, std::string_view s, std::size_t maxsplit) {
    std::vector<std::string> out;
    std::size_t last = 0;
    std::size_t n = 0;
    Matcher m(re, s);
    while (maxsplit == 0 || n < maxsplit) {
        auto x = m.next();
        if (!x) break;
        out.emplace_back(s.substr(last, x->start() - last));
        for (int g = 1; g <= re.group_count(); ++g) out.push_back(x->str(g));
        last = x->end();
        ++n;
    }
    out.emplace_back(s.substr(last));
    return out;
}

std::string translate(std::string_view pattern) { return translate_with(pattern, false); }

}  // namespace qorv::rx
