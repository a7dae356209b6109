#include "qorv_app/gui/values/text_layout.hpp"

#include <map>

#include "qorv_app/core/common/text.hpp"

namespace qorv::gui::layout {

namespace {

// Marks that may not begin a line: they stay with the character before them.
constexpr std::u32string_view NO_START = U"，。、；：？！）》」』】〕〉〗〙〛’”…—～·％‰℃．,.;:?!)]}%";
// Marks that may not end a line: they stay with the character after them.
constexpr std::u32string_view NO_END = U"（《「『【〔〈〖〘〚‘“([{";

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// A character that stands alone for breaking: Chinese and Japanese script, their marks and
// full-width forms, circled numbers and the like, general punctuation and symbols. Other
// characters that are no blank form runs with their neighbours (words, numbers, paths).
bool standalone(char32_t c) {
    return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c == 0x00B7 ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

struct Piece {
    std::u32string text;
    bool blank = false;
};

// The pieces of one line of text: blanks, and units between which a line may break.
std::vector<Piece> pieces(const std::u32string& line) {
    std::vector<Piece> raw;
    for (char32_t c : line) {
        const bool blank = text::is_space(c);
        const bool alone = !blank && standalone(c);
        // A run continues for blanks after blanks and for word characters after word characters.
        if (!raw.empty() && !alone && raw.back().blank == blank && (blank || !standalone(raw.back().text.back())))
            raw.back().text.push_back(c);
        else
            raw.push_back({std::u32string(1, c), blank});
    }
    // Marks glued to their neighbours: a closing mark to the unit before, an opening mark to
    // the unit after.
    std::vector<Piece> out;
    bool glue_next = false;
    for (auto& p : raw) {
        if (p.blank) {
            glue_next = false;
            out.push_back(std::move(p));
            continue;
        }
        const bool glue_prev = !out.empty() && !out.back().blank && (glue_next || in(NO_START, p.text.front()));
        glue_next = in(NO_END, p.text.back());
        if (glue_prev)
            out.back().text += p.text;
        else
            out.push_back(std::move(p));
    }
    return out;
}

struct Widths {
    const Measure& measure;
    std::map<char32_t, double> cache;
    double of(char32_t c) {
        auto it = cache.find(c);
        if (it != cache.end()) return it->second;
        double w = measure(text::from_cp(c));
        cache.emplace(c, w);
        return w;
    }
    double of(const std::u32string& s) {
        double w = 0;
        for (char32_t c : s) w += of(c);
        return w;
    }
};

// Below this a sum of widths counts as fitting: the sums are of whole pixels in practice.
constexpr double SLACK = 1e-9;

void wrap_line(const std::u32string& line, double width, Widths& w, std::vector<std::string>& out) {
    std::u32string cur, pending;
    double cur_w = 0, pending_w = 0;
    bool started = false;  // something but leading blanks is on the current line
    auto emit = [&] {
        out.push_back(text::encode(cur));
        cur.clear();
        pending.clear();
        cur_w = pending_w = 0;
        started = false;
    };
    for (const auto& p : pieces(line)) {
        if (p.blank) {
            // Blanks that begin the text are kept; those at a break are dropped.
            if (!started && out.empty()) {
                cur += p.text;
                cur_w += w.of(p.text);
            } else if (started) {
                pending += p.text;
                pending_w += w.of(p.text);
            }
            continue;
        }
        const double pw = w.of(p.text);
        if (started && cur_w + pending_w + pw <= width + SLACK) {
            cur += pending + p.text;
            cur_w += pending_w + pw;
            pending.clear();
            pending_w = 0;
            continue;
        }
        if (started) emit();
        if (cur_w + pw <= width + SLACK) {
            cur += p.text;
            cur_w += pw;
            started = true;
            continue;
        }
        // Wider than a line: by character, at least one on each line; a closing mark still
        // does not begin a line, it takes the character before it along.
        for (char32_t c : p.text) {
            const double cw = w.of(c);
            if (started && cur_w + cw > width + SLACK) {
                std::u32string carry;
                while (cur.size() > 1 && in(NO_START, carry.empty() ? c : carry.front())) {
                    carry.insert(carry.begin(), cur.back());
                    cur_w -= w.of(cur.back());
                    cur.pop_back();
                }
                emit();
                cur = carry;
                cur_w = w.of(carry);
            }
            cur.push_back(c);
            cur_w += cw;
            started = true;
        }
    }
    out.push_back(text::encode(cur));  // an empty line of the text stays an empty line
}

}  // namespace

std::vector<std::string> wrap_lines(std::string_view text_in, double width, const Measure& measure) {
    if (!text::valid_utf8(text_in)) return {std::string(text_in)};
    Widths w{measure, {}};
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text_in.find('\n', start);
        const std::string_view line = text_in.substr(start, nl == std::string_view::npos ? text_in.npos : nl - start);
        std::vector<std::string> part;
        wrap_line(text::decode(line), width, w, part);
        out.insert(out.end(), part.begin(), part.end());
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string wrap(std::string_view text_in, double width, const Measure& measure) {
    return text::join(wrap_lines(text_in, width, measure), "\n");
}

std::string elide_middle(std::string_view text_in, double width, const Measure& measure) {
    if (!text::valid_utf8(text_in)) return std::string(text_in);
    Widths w{measure, {}};
    const std::u32string s = text::decode(text_in);
    std::vector<double> pre(s.size() + 1, 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) pre[i + 1] = pre[i] + w.of(s[i]);
    if (pre.back() <= width + SLACK) return std::string(text_in);
    const double ell = w.of(U'…');
    std::size_t best = 0;
    for (std::size_t k = 1; k < s.size(); ++k) {
        const std::size_t head = k / 2, tail = k - head;
        if (pre[head] + ell + (pre.back() - pre[s.size() - tail]) > width + SLACK) break;
        best = k;
    }
    const std::size_t head = best / 2, tail = best - head;
    return text::encode(s.substr(0, head)) + "…" + text::encode(s.substr(s.size() - tail));
}

}  // namespace qorv::gui::layout
