// The shared text, regex, number and JSON layer: the white-space set, digit values, case
// mapping, regex semantics, strict number reading, half-to-even rounding and number formatting.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_common {

namespace {

using namespace qorv;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- text

TEST(TextSpace, StripUsesTheOneWhiteSpaceSet) {
    struct Case {
        std::string in, strip, lstrip, rstrip;
    };
    const Case cases[] = {
        {"\u3000标题\u3000", "标题", "标题\u3000", "\u3000标题"},
        {"\u00a0a b\u00a0", "a b", "a b\u00a0", "\u00a0a b"},
        {"\x1c\x1f x \u0085", "x", "x \u0085", "\x1c\x1f x"},
        {"\u2028\u202f\u205fy\u2009", "y", "y\u2009", "\u2028\u202f\u205fy"},
        // U+180E (Mongolian vowel separator) and U+200B (zero width space) are no space.
        {"\u180ez\u180e", "\u180ez\u180e", "\u180ez\u180e", "\u180ez\u180e"},
        {"\u200bz", "\u200bz", "\u200bz", "\u200bz"},
        {" \t\n\r\v\f", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::strip(c.in), c.strip) << c.in;
        EXPECT_EQ(text::lstrip(c.in), c.lstrip) << c.in;
        EXPECT_EQ(text::rstrip(c.in), c.rstrip) << c.in;
    }
    EXPECT_FALSE(text::is_space(0x180E));
    EXPECT_TRUE(text::is_space(0x3000));
}

TEST(TextSpace, StripChars) {
    EXPECT_EQ(text::strip_chars("（（附录））", "（）"), "附录");
    EXPECT_EQ(text::lstrip_chars("..a..", "."), "a..");
    EXPECT_EQ(text::rstrip_chars("..a..", "."), "..a");
    EXPECT_EQ(text::strip_chars(" a ", ""), " a ");
}

TEST(TextSpace, SplitWsAndSplit) {
    EXPECT_EQ(text::split_ws("  a\u3000\u3000b\u00a0c\u180ed  "), (Strings{"a", "b", "c\u180ed"}));
    EXPECT_EQ(text::split_ws(" \u3000 "), Strings{});
    EXPECT_EQ(text::split_ws(""), Strings{});
    EXPECT_EQ(text::split("a,,b,", ","), (Strings{"a", "", "b", ""}));
    EXPECT_EQ(text::split("", ","), (Strings{""}));
    EXPECT_EQ(text::split("甲、乙、丙", "、"), (Strings{"甲", "乙", "丙"}));
    EXPECT_THROW(text::split("a", ""), ValueError);
}

TEST(TextSpace, Splitlines) {
    struct Case {
        std::string in;
        Strings out;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"1\v2\f3\x1c" "4\x1d" "5\x1e" "6", {"1", "2", "3", "4", "5", "6"}},
        {"x\u0085y\u2028z\u2029w", {"x", "y", "z", "w"}},
        {"no\x1f" "break\u3000here", {"no\x1f" "break\u3000here"}},
    };
    for (const auto& c : cases) EXPECT_EQ(text::splitlines(c.in), c.out) << c.in;
}

TEST(TextCase, LowerAndUpperFollowFullCaseMapping) {
    struct Case {
        std::string in, lower, upper;
    };
    const Case cases[] = {
        {"ÄÖÜ İ ΣΑΣ", "äöü i\u0307 σας", "ÄÖÜ İ ΣΑΣ"},
        // Final sigma only at the end of a word.
        {"ΣΑΣ ΟΔΟΣ. Σ", "σας οδος. σ", "ΣΑΣ ΟΔΟΣ. Σ"},
        {"Straße ﬁne", "straße ﬁne", "STRASSE FINE"},
        {"中文 ABC ａｂｃ", "中文 abc ａｂｃ", "中文 ABC ＡＢＣ"},
        {"Ǆ ǅ", "ǆ ǆ", "Ǆ Ǆ"},
        // A sigma after plain ASCII, İ inside a word, the Kelvin sign folding to ASCII.
        {"ABΣ xİy \u212A", "abς xi\u0307y k", "ABΣ XİY \u212A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::lower(c.in), c.lower) << c.in;
        EXPECT_EQ(text::upper(c.in), c.upper) << c.in;
    }
}

TEST(TextDigits, DigitValuesOfUnicodeDecimals) {
    struct Case {
        char32_t c;
        int value;
    };
    const Case cases[] = {
        {U'0', 0},      {U'7', 7},      {U'９', 9},      {U'０', 0},  // full-width
        {0x0663, 3},    {0x06F5, 5},                               // Arabic-Indic, extended
        {0x096F, 9},    {0x0E52, 2},                               // Devanagari, Thai
        {0x1D7CE, 0},   {0x1D7D7, 9},   {0x1D7D8, 0},   {0x1D7FF, 9},  // mathematical runs
        {U'a', -1},     {U'½', -1},     {U'²', -1},     {U'Ⅻ', -1},   {U'十', -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::digit_value(c.c), c.value) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(text::is_digit(c.c), c.value >= 0);
    }
    EXPECT_TRUE(text::all_digits("１２٣"));
    EXPECT_FALSE(text::all_digits(""));
    EXPECT_FALSE(text::all_digits("12a"));
}

TEST(TextClasses, CjkAndWordCharacters) {
    EXPECT_TRUE(text::is_cjk(U'中'));
    EXPECT_TRUE(text::is_cjk(0x3400));
    EXPECT_FALSE(text::is_cjk(0xA000));
    EXPECT_FALSE(text::is_cjk(U'，'));
    EXPECT_TRUE(text::has_cjk("abc中"));
    EXPECT_FALSE(text::has_cjk("abc，。"));
    EXPECT_TRUE(text::is_alnum(U'_'));
    EXPECT_TRUE(text::is_alnum(U'中'));
    EXPECT_TRUE(text::is_alnum(U'Ⅻ'));
    EXPECT_FALSE(text::is_alnum(U'-'));
    EXPECT_TRUE(text::is_alpha(U'é'));
    EXPECT_FALSE(text::is_alpha(U'5'));
}

TEST(TextUtf8, InvalidBytesAreADecodeError) {
    const std::string bad[] = {
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // surrogate
        "\xE4\xB8",          // cut short
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "a\x80" "b",         // stray continuation byte
    };
    for (const auto& s : bad) {
        EXPECT_FALSE(text::valid_utf8(s));
        EXPECT_THROW(text::decode(s), DecodeError);
        EXPECT_THROW(text::length(s), DecodeError);
        EXPECT_THROW(text::lower(s), DecodeError);
    }
    for (const auto& s : bad) {
        EXPECT_THROW(text::remove_space(" " + s), DecodeError);
        EXPECT_THROW(text::lower("ABC" + s), DecodeError);
    }
    EXPECT_TRUE(text::valid_utf8("中文😀"));
    EXPECT_EQ(text::encode(text::decode("中文😀")), "中文😀");
    EXPECT_THROW(text::from_cp(0xD800), DecodeError);
}

// Valid runs come through as they are, every byte that starts no sequence is one U+FFFD, and
// the walk over code points reads the text as the repair does.
TEST(TextUtf8, RepairAndWalkReadBadBytesAlike) {
    struct Case {
        std::string in, repaired;
    };
    const Case cases[] = {
        {"", ""},
        {"中文 abc", "中文 abc"},
        {"a\x80中", "a\uFFFD中"},
        {"\xE4\xB8" "b", "\uFFFD\uFFFD" "b"},          // cut short: each byte on its own
        {"x\xF0\xE2\x80\xA6", "x\uFFFD…"},             // a lead byte before a whole mark
        {"\xFF\xFE", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::repair_utf8(c.in), c.repaired) << c.in;
        const std::u32string want = text::decode(c.repaired);
        // The walk takes a plain function: it records what it is shown here.
        static std::u32string seen;
        seen.clear();
        EXPECT_FALSE(text::any_code_point(c.in, [](char32_t ch) {
            seen.push_back(ch);
            return false;
        }));
        EXPECT_EQ(seen, want) << c.in;
    }
    EXPECT_TRUE(text::any_code_point("ab\x80", [](char32_t ch) { return ch == 0xFFFD; }));
    EXPECT_EQ(text::remove_space("参 考\u3000文\t献\u00A0 "), "参考文献");
}

TEST(TextIndex, SlicesCountCodePoints) {
    const std::string s = "第1章绪论";
    EXPECT_EQ(text::length(s), 5u);
    EXPECT_EQ(text::slice(s, 0, 3), "第1章");
    EXPECT_EQ(text::slice(s, -2, 5), "绪论");
    EXPECT_EQ(text::slice(s, 1, -2), "1章");
    EXPECT_EQ(text::slice(s, 4, 2), "");
    EXPECT_EQ(text::slice(s, -99, 99), s);
    EXPECT_EQ(text::slice_from(s, 3), "绪论");
    EXPECT_EQ(text::slice_from(s, -1), "论");
    EXPECT_EQ(text::slice_from(s, 9), "");
    EXPECT_EQ(text::at(s, 0), U'第');
    EXPECT_EQ(text::at(s, -1), U'论');
    EXPECT_EQ(text::at(s, 5), std::nullopt);
    EXPECT_EQ(text::at(s, -6), std::nullopt);
}

TEST(TextEdit, ReplaceAndJoin) {
    EXPECT_EQ(text::replace_all("a--b--", "--", "—"), "a—b—");
    EXPECT_EQ(text::replace_all("中文", "", "|"), "|中|文|");
    EXPECT_EQ(text::replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(text::join({"a", "", "b"}, "、"), "a、、b");
    EXPECT_EQ(text::join({}, ","), "");
}

// ---------------------------------------------------------------- regex

std::vector<std::string> all(const rx::Regex& re, std::string_view s) {
    std::vector<std::string> out;
    for (const auto& m : rx::finditer(re, s)) out.push_back(m.str());
    return out;
}

TEST(Regex, WhiteSpaceEscapesUseTheOneSet) {
    static const rx::Regex space(R"(\s+)");
    EXPECT_EQ(all(space, "a\u3000b\u180ec\u00a0d\x1c" "e"),
              (Strings{"\u3000", "\u00a0", "\x1c"}));
    static const rx::Regex nonspace(R"(\S+)");
    EXPECT_EQ(all(nonspace, "a\u3000b\u180ec\x1f" "d"), (Strings{"a", "b\u180ec", "d"}));
    // Inside classes, including the \S forms that need a rewrite.
    struct Case {
        const char* pattern;
        std::string subject;
        Strings found;
    };
    const Case cases[] = {
        {R"([\s,]+)", "a, \u3000b", {", \u3000"}},
        {R"([^\s,]+)", "a, \u3000b\x1f" "c", {"a", "b", "c"}},
        {R"([\S]+)", "ab \x1c" "cd", {"ab", "cd"}},
        {R"([a\S]+)", "ab \u3000cd", {"ab", "cd"}},
        {R"([^a\S]+)", "ab \u3000cd\x1c\x1d a", {" \u3000", "\x1c\x1d "}},
        {R"([^^\S]+)", "x ^ y", {" ", " "}},
    };
    for (const auto& c : cases) {
        const rx::Regex re(c.pattern);
        EXPECT_EQ(all(re, c.subject), c.found) << c.pattern;
    }
}

TEST(Regex, Translate) {
    EXPECT_EQ(rx::translate(R"(\u4e00\U0001F600)"), R"(\x{4e00}\x{0001F600})");
    EXPECT_EQ(rx::translate(R"(a\Z)"), R"(a\z)");
    // An escaped backslash stays; the s after it is a plain letter.
    EXPECT_EQ(rx::translate(R"(\\s)"), R"(\\s)");
    EXPECT_EQ(rx::translate(R"(x{,2})"), "x{0,2}");
    EXPECT_NE(rx::translate(R"(\s)").find(R"(\x{3000})"), std::string::npos);
}

TEST(Regex, PatternFeatures) {
    struct Case {
        const char* pattern;
        std::uint32_t flags;
        std::string subject;
        Strings found;
    };
    const Case cases[] = {
        {R"(\d+)", rx::NONE, "ab１２３cd٣٤ 12", {"１２３", "٣٤", "12"}},
        {R"((?<=第)\d+(?=章))", rx::NONE, "第3章 第12节 第45章", {"3", "45"}},
        {R"(<.+?>)", rx::NONE, "<a><b>c</b>", {"<a>", "<b>", "</b>"}},
        {R"([\u4e00-\u9fff]+)", rx::NONE, "ab中文cd字", {"中文", "字"}},
        {R"(\U0001F600)", rx::NONE, "x😀y", {"😀"}},
        {R"(äöσ)", rx::IGNORECASE, "ÄÖΣ äÖς", {"ÄÖΣ", "äÖς"}},
        {R"(^\w)", rx::MULTILINE, "ab\ncd\n", {"a", "c"}},
        {R"(^)", rx::MULTILINE, "a\nb\n", {"", "", ""}},
        {R"(a$)", rx::NONE, "ba\n", {"a"}},
        {R"(a\Z)", rx::NONE, "ba\n", {}},
        {R"(.+)", rx::NONE, "a\nb", {"a", "b"}},
        {R"(.+)", rx::DOTALL, "a\nb", {"a\nb"}},
        {"a \\s # [ not a class\n b", rx::VERBOSE, "a\u3000b a b ab", {"a\u3000b", "a b"}},
        {R"((?P<a>x)(?P=a))", rx::NONE, "xx x xxx", {"xx", "xx"}},
        {R"(\\s)", rx::NONE, "a\\sb s", {"\\s"}},
        {R"([[x]+)", rx::NONE, "a[x[b", {"[x["}},
    };
    for (const auto& c : cases) {
        const rx::Regex re(c.pattern, c.flags);
        EXPECT_EQ(all(re, c.subject), c.found) << c.pattern;
    }
}

TEST(Regex, EmptyMatchesFollowPythonIteration) {
    static const rx::Regex astar("a*");
    EXPECT_EQ(all(astar, "baac"), (Strings{"", "aa", "", ""}));
    const auto ms = rx::finditer(astar, "baac");
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_EQ(ms[1].start(), 1u);
    EXPECT_EQ(ms[2].start(), 3u);
    EXPECT_EQ(ms[3].start(), 4u);
    static const rx::Regex xstar("x*");
    EXPECT_EQ(rx::sub(xstar, "-", "abxd"), "-a-b--d-");
    EXPECT_EQ(all(rx::Regex(""), "中文"), (Strings{"", "", ""}));
}

TEST(Regex, MatchFullmatchSearch) {
    static const rx::Regex re(R"(\d+(\.\d+)?)");
    auto m = rx::match(re, "12.5cm");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(), "12.5");
    EXPECT_EQ(m->str(1), ".5");
    EXPECT_FALSE(rx::match(re, "x12"));
    EXPECT_FALSE(rx::fullmatch(re, "12.5cm"));
    ASSERT_TRUE(rx::fullmatch(re, "12"));
    EXPECT_FALSE(rx::fullmatch(re, "12")->group(1));
    EXPECT_EQ(rx::fullmatch(re, "12")->str(1), "");
    // Fullmatch backtracks to reach the end, unlike a match followed by a length check.
    EXPECT_TRUE(rx::fullmatch(rx::Regex("a|ab"), "ab"));
    EXPECT_FALSE(rx::match(rx::Regex("a|ab"), "ab")->end() == 2);

    const std::string s = "图1 和图23";
    auto f = rx::search(re, s, 4);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->str(), "23");
    EXPECT_EQ(f->cp_start(), 5u);
    EXPECT_EQ(f->cp_end(), 7u);
    EXPECT_FALSE(rx::search(re, s, s.size() + 1));
    EXPECT_THROW(rx::search(re, s, 1), Error);  // inside the code point 图
    EXPECT_TRUE(rx::test(re, s));
    EXPECT_FALSE(rx::test(re, "无数字"));
}

TEST(Regex, NamedGroups) {
    static const rx::Regex re(R"((?P<y>\d{4})-(?P<m>\d\d)(?P<d>-\d\d)?)");
    EXPECT_EQ(re.group_count(), 3);
    EXPECT_EQ(re.group_index("m"), 2);
    EXPECT_EQ(re.group_index("nope"), -1);
    auto m = rx::search(re, "于2023-05完成");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str("y"), "2023");
    EXPECT_EQ(m->group("d"), std::nullopt);
    EXPECT_THROW(m->str("nope"), Error);
    EXPECT_THROW(m->str(4), Error);
}

TEST(Regex, SubTemplates) {
    struct Case {
        const char* pattern;
        const char* repl;
        std::string subject;
        std::size_t count;
        std::string out;
    };
    const Case cases[] = {
        {R"((\w+)@(\w+))", R"(\2 at \1)", "ab@cd 中@文", 0, "cd at ab 文 at 中"},
        {R"((?P<y>\d{4})-(?P<m>\d\d))", R"(\g<m>/\g<y> \g<0>)", "2023-05", 0, "05/2023 2023-05"},
        {R"(a)", R"(\\n\n\t\-)", "bab", 0, "b\\n\n\t\\-b"},
        {R"((a)|(b))", R"([\1\2])", "abc", 0, "[a][b]c"},
        {R"((a))", R"(\1\0\101)", "xa", 0, std::string("xa\0A", 4)},
        {R"(\s+)", " ", "a \u3000\u00a0b\u180ec", 0, "a b\u180ec"},
        {"a", "b", "aaaa", 2, "bbaa"},
        {R"((\d)(\d)(\d)(\d)(\d)(\d)(\d)(\d)(\d)(\d)(\d))", R"(\11-\10-\g<1>0)", "12345678901", 0,
         "1-0-10"},
    };
    for (const auto& c : cases) {
        const rx::Regex re(c.pattern);
        EXPECT_EQ(rx::sub(re, c.repl, c.subject, c.count), c.out) << c.pattern << " / " << c.repl;
    }
    static const rx::Regex g2(R"((a)(b))");
    for (const char* bad : {R"(\3)", R"(\g<x>)", R"(\g<1)", R"(\q)", "\\"}) {
        EXPECT_THROW(rx::sub(g2, bad, "ab"), Error) << bad;
    }
}

TEST(Regex, SubFnAndFindall) {
    static const rx::Regex num(R"(\d+)");
    EXPECT_EQ(rx::sub_fn(
                  num, [](const rx::Match& m) { return "<" + m.str() + ">"; }, "第1章第22节"),
              "第<1>章第<22>节");
    EXPECT_EQ(rx::sub_fn(num, [](const rx::Match&) { return std::string("#"); }, "1 2 3", 2),
              "# # 3");
    EXPECT_EQ(rx::findall(num, "a1b22"), (Strings{"1", "22"}));
    EXPECT_EQ(rx::findall(rx::Regex(R"((\d)x|(y))"), "1x y"), (Strings{"1", ""}));
}

TEST(Regex, SplitKeepsCapturedGroups) {
    struct Case {
        const char* pattern;
        std::uint32_t flags;
        std::string subject;
        std::size_t maxsplit;
        Strings out;
    };
    const Case cases[] = {
        {R"([,，])", rx::NONE, "a,b，c,,d", 0, {"a", "b", "c", "", "d"}},
        {R"(([,，]))", rx::NONE, "a,b，c", 0, {"a", ",", "b", "，", "c"}},
        {R"((,)|(;))", rx::NONE, "a,b;c", 0, {"a", ",", "", "b", "", ";", "c"}},
        {R"(\s*)", rx::NONE, "a b  c", 0, {"", "a", "", "b", "", "c", ""}},
        {R"(\b)", rx::NONE, "a b", 0, {"", "a", " ", "b", ""}},
        {R"(\s+)", rx::NONE, " a b ", 0, {"", "a", "b", ""}},
        {R"(\s+)", rx::NONE, "a b c", 1, {"a", "b c"}},
        {R"(^)", rx::MULTILINE, "a\nb\nc", 0, {"", "a\n", "b\n", "c"}},
    };
    for (const auto& c : cases) {
        const rx::Regex re(c.pattern, c.flags);
        EXPECT_EQ(rx::split(re, c.subject, c.maxsplit), c.out) << c.pattern;
    }
}

TEST(Regex, Errors) {
    try {
        rx::Regex bad("(ab");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("(ab"), std::string::npos) << e.what();
    }
    EXPECT_THROW(rx::Regex("[a"), Error);
    EXPECT_THROW(rx::Regex("a{2,1}"), Error);
    static const rx::Regex re("a");
    EXPECT_THROW(rx::search(re, "xx\xE4\xB8"), DecodeError);
    EXPECT_THROW(rx::finditer(re, "a\xC0\xAF" "a"), DecodeError);
    // The message names the byte where the bad sequence starts.
    try {
        rx::search(re, "xx\xE4\xB8");
        FAIL() << "no error";
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "文本不是有效的 UTF-8（第 2 字节）");
    }
}

TEST(Regex, RunawayBacktrackingCountsAsNoMatch) {
    static const rx::Regex re(R"(^(\w+\s?)*$)");
    const std::string hostile = std::string(40, 'a') + "!";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx::search(re, hostile));
    EXPECT_FALSE(rx::match(re, hostile));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

TEST(Regex, SharedPatternAcrossThreads) {
    static const rx::Regex re(R"((\d+)\s*(页|章))");
    std::string subject;
    for (int i = 0; i < 200; ++i) subject += "第" + std::to_string(i) + "\u3000章，";
    std::vector<int> ok(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            bool good = true;
            for (int rep = 0; rep < 50; ++rep) {
                const auto ms = rx::finditer(re, subject);
                good = good && ms.size() == 200 && ms[123].str(1) == "123";
            }
            ok[t] = good ? 1 : 0;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}

// ---------------------------------------------------------------- numbers

TEST(Numbers, ParseIntIsStrict) {
    struct Case {
        std::string in;
        std::optional<std::int64_t> out;
    };
    const Case cases[] = {
        {"10.5", std::nullopt}, {"12pt", std::nullopt}, {"", std::nullopt},
        {" ", std::nullopt},    {"+", std::nullopt},    {"-", std::nullopt},
        {" ７ ", 7},             {"+3", 3},              {"-0", 0},
        {"1_000", 1000},        {"1__000", std::nullopt}, {"_1", std::nullopt},
        {"1_", std::nullopt},   {"+_1", std::nullopt},  {"007", 7},
        {"\u3000١٢\u00a0", 12}, {"１２３", 123},         {"0x10", std::nullopt},
        {"1e3", std::nullopt},  {"1 2", std::nullopt},  {"- 5", std::nullopt},
        {"+-1", std::nullopt},  {"\u180e1", std::nullopt}, {"²", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\xE4\xB8", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(num::parse_int(c.in), c.out) << c.in;
}

TEST(Numbers, ParseFloat) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string in;
        std::optional<double> out;
    };
    const Case cases[] = {
        {"1.5", 1.5},         {" -2.5e3 ", -2500.0},   {".5", 0.5},
        {"5.", 5.0},          {"1E-5", 1e-5},          {"1.e2", 100.0},
        {"1_0.5", 10.5},      {"1e1_0", 1e10},         {"１．５", std::nullopt},
        {"1.５", 1.5},        {"\u3000７\u3000", 7.0}, {"inf", inf},
        {"-Infinity", -inf},  {"+INF", inf},           {"1e400", inf},
        {"-1e400", -inf},     {"1e-400", 0.0},         {"4.9e-324", 4.9e-324},
        {".", std::nullopt},  {"", std::nullopt},      {"1e", std::nullopt},
        {"1e+", std::nullopt}, {"1_.5", std::nullopt}, {"1._5", std::nullopt},
        {"1e_1", std::nullopt}, {"infinit", std::nullopt}, {"1,5", std::nullopt},
        {"1.5f", std::nullopt}, {"0x10", std::nullopt}, {"--1", std::nullopt},
        {"12pt", std::nullopt}, {"nan(1)", std::nullopt},
        {"3.14159265358979323846264338327950288", 3.141592653589793},
    };
    for (const auto& c : cases) EXPECT_EQ(num::parse_float(c.in), c.out) << c.in;
    ASSERT_TRUE(num::parse_float(" nAn "));
    EXPECT_TRUE(std::isnan(*num::parse_float(" nAn ")));
    EXPECT_TRUE(std::signbit(*num::parse_float("-0.0")));
}

TEST(Numbers, FloorDivisionAndModulo) {
    struct IntCase {
        std::int64_t a, b, q, r;
    };
    const IntCase ints[] = {
        {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {7, 2, 3, 1}, {-6, 2, -3, 0},
        {0, -5, 0, 0},  {std::numeric_limits<std::int64_t>::min(), 1,
                         std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(num::floordiv(c.a, c.b), c.q) << c.a << " // " << c.b;
        EXPECT_EQ(num::floormod(c.a, c.b), c.r) << c.a << " % " << c.b;
    }
    EXPECT_THROW(num::floordiv(std::int64_t{1}, std::int64_t{0}), ValueError);
    EXPECT_THROW(num::floormod(std::int64_t{1}, std::int64_t{0}), ValueError);

    struct FloatCase {
        double a, b, q, r;
    };
    const FloatCase floats[] = {
        {-7.0, 2.0, -4.0, 1.0}, {7.5, -2.0, -4.0, -0.5}, {1.0, 0.1, 9.0, 0.09999999999999995},
        {-1.0, 0.1, -10.0, 5.551115123125783e-17}, {0.3, 0.1, 2.0, 0.09999999999999998},
        {5.0, std::numeric_limits<double>::infinity(), 0.0, 5.0},
        {-5.0, std::numeric_limits<double>::infinity(), -1.0,
         std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(num::floordiv(c.a, c.b), c.q) << c.a << " // " << c.b;
        EXPECT_EQ(num::floormod(c.a, c.b), c.r) << c.a << " % " << c.b;
    }
    EXPECT_EQ(num::floordiv(-0.5, 2.0), -1.0);
    EXPECT_TRUE(std::signbit(num::floordiv(0.0, -2.0)));
    EXPECT_THROW(num::floordiv(1.0, 0.0), ValueError);
}

TEST(Numbers, RoundHalfEvenOnTheExactBinaryValue) {
    struct Case {
        double x;
        int n;
        double out;
    };
    const Case cases[] = {
        {2.5, 0, 2.0},      {3.5, 0, 4.0},      {-2.5, 0, -2.0},    {0.5, 0, 0.0},
        {0.125, 2, 0.12},   {0.375, 2, 0.38},   {2.675, 2, 2.67},   {1.005, 2, 1.0},
        {0.285, 2, 0.28},   {1.5, 1, 1.5},      {-0.001, 2, -0.0},  {1234.5, -1, 1230.0},
        {1250.0, -2, 1200.0}, {1250.5, -2, 1300.0}, {1350.0, -2, 1400.0}, {49.0, -2, 0.0},
        {50.0, -2, 0.0},    {51.0, -2, 100.0},  {-51.0, -2, -100.0}, {5.0, -1, 0.0},
        {15.0, -1, 20.0},   {0.1, 400, 0.1},    {12.34, -400, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::round_half_even(c.x, c.n), c.out) << c.x << " , " << c.n;
        EXPECT_EQ(std::signbit(num::round_half_even(c.x, c.n)), std::signbit(c.out));
    }
    EXPECT_TRUE(std::isinf(num::round_half_even(std::numeric_limits<double>::infinity(), 2)));
    EXPECT_EQ(num::round_half_even(2.5), 2.0);
    EXPECT_EQ(num::round_to_int(2.5), 2);
    EXPECT_EQ(num::round_to_int(-3.5), -4);
    EXPECT_EQ(num::round_to_int(7.49999), 7);
    EXPECT_THROW(num::round_to_int(std::nan("")), ValueError);
    EXPECT_THROW(num::round_to_int(1e19), ValueError);
}

TEST(Numbers, ReprIsShortestRoundTrip) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {2.0, "2.0"},        {100.0, "100.0"},   {0.1, "0.1"},        {-0.0, "-0.0"},
        {1e16, "1e+16"},     {1e15, "1000000000000000.0"}, {1e22, "1e+22"},
        {1.5e-07, "1.5e-07"}, {1e-05, "1e-05"},  {0.0001, "0.0001"},  {123456.789, "123456.789"},
        {0.30000000000000004, "0.30000000000000004"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},  {-12.5, "-12.5"},   {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(num::repr(c.x), c.text);
}

TEST(Numbers, PrintfForms) {
    struct Case {
        double x;
        const char* g;
        const char* f2;
    };
    const Case cases[] = {
        {1e-05, "1e-05", "0.00"},     {100000.0, "100000", "100000.00"},
        {1e6, "1e+06", "1000000.00"}, {0.0001, "0.0001", "0.00"},
        {3.17, "3.17", "3.17"},       {2.5, "2.5", "2.50"},
        {0.125, "0.125", "0.12"},     {-0.0, "-0", "-0.00"},
        {123456789.0, "1.23457e+08", "123456789.00"}, {12.0, "12", "12.00"},
        {std::nan(""), "nan", "nan"}, {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::fmt_g(c.x), c.g) << c.x;
        EXPECT_EQ(num::fmt_fixed(c.x, 2), c.f2) << c.x;
    }
    EXPECT_EQ(num::fmt_fixed(2.5, 0), "2");
    EXPECT_EQ(num::fmt_fixed(3.5, 0), "4");
    EXPECT_EQ(num::to_text(-42), "-42");
}

// ---------------------------------------------------------------- json

TEST(Json, DumpMatchesPythonLayout) {
    Json j = Json::object();
    j["标题"] = "第一章 绪论";
    j["size"] = 2.0;
    j["count"] = 3;
    j["ratio"] = 0.1;
    j["big"] = 1e16;
    j["list"] = Json::array({1, 2.5, "a\"b\\c\n\t\x01", nullptr, true});
    j["empty_list"] = Json::array();
    j["empty_obj"] = Json::object();
    j["nested"] = Json::object({{"z", 1}, {"a", Json::array({Json::object({{"k", false}})})}});
    const std::string expected = R"({
  "标题": "第一章 绪论",
  "size": 2.0,
  "count": 3,
  "ratio": 0.1,
  "big": 1e+16,
  "list": [
    1,
    2.5,
    "a\"b\\c\n\t\u0001",
    null,
    true
  ],
  "empty_list": [],
  "empty_obj": {},
  "nested": {
    "z": 1,
    "a": [
      {
        "k": false
      }
    ]
  }
})";
    EXPECT_EQ(js::dump(j), expected);
    EXPECT_EQ(js::dump(j["nested"], -1), R"({"z": 1, "a": [{"k": false}]})");
    EXPECT_EQ(js::dump(Json::array({std::nan(""), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()}),
                       -1),
              "[NaN, Infinity, -Infinity]");
    EXPECT_EQ(js::dump(Json("\u2028é\x7f")), "\"\u2028é\x7f\"");
    EXPECT_THROW(js::dump(Json("\xC0\xAF")), DecodeError);
}

TEST(Json, ParseKeepsNumberKindsAndOrder) {
    const Json j = js::parse(R"({"b": 6, "a": 6.0, "b": 7, "c": [1e2]})");
    EXPECT_EQ(js::dump(j, -1), R"({"b": 7, "a": 6.0, "c": [100.0]})");
    EXPECT_TRUE(j.at("b").is_number_integer());
    EXPECT_TRUE(j.at("a").is_number_float());
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{'a': 1}", "[1] x"}) {
        try {
            js::parse(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const ParseError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("JSON 解析失败：", 0), 0u) << e.what();
        }
    }
}

TEST(Json, RecordHelpers) {
    Json j = js::parse(R"({"a": 1, "s": "x", "e": "", "n": null, "z": 0.0, "l": [], "o": {"k": 1}})");
    const Json before = j;
    EXPECT_EQ(js::get(j, "a")->get<int>(), 1);
    EXPECT_EQ(js::get(j, "missing"), nullptr);
    EXPECT_EQ(js::get(Json::array({1}), "a"), nullptr);
    EXPECT_TRUE(js::present(j, "e"));
    EXPECT_FALSE(js::present(j, "n"));
    EXPECT_FALSE(js::present(j, "missing"));
    EXPECT_EQ(j, before);  // reading never inserts

    struct Case {
        const char* key;
        bool truthy;
    };
    const Case cases[] = {{"a", true}, {"s", true}, {"e", false}, {"n", false},
                          {"z", false}, {"l", false}, {"o", true}, {"missing", false}};
    for (const auto& c : cases) EXPECT_EQ(js::truthy_at(j, c.key), c.truthy) << c.key;
    EXPECT_TRUE(js::truthy(Json(std::nan(""))));
    EXPECT_FALSE(js::truthy(Json(false)));

    EXPECT_TRUE(js::nonempty_text(j, "s"));
    EXPECT_FALSE(js::nonempty_text(j, "e"));
    EXPECT_FALSE(js::nonempty_text(j, "a"));
    EXPECT_EQ(js::text_at(j, "s"), "x");
    EXPECT_EQ(js::text_at(j, "a"), std::nullopt);

    js::set(j, "a", "again");
    js::set(j, "new", 2);
    js::erase(j, "s");
    js::erase(j, "missing");
    EXPECT_EQ(js::dump(j, -1),
              R"({"a": "again", "e": "", "n": null, "z": 0.0, "l": [], "o": {"k": 1}, "new": 2})");
    Json fresh;
    js::set(fresh, "k", 1);
    EXPECT_EQ(js::dump(fresh, -1), R"({"k": 1})");
}

}  // namespace
}  // namespace test_common
