// Small thesis packages for the correction tests: paragraphs as WordprocessingML snippets,
// a styles part, optional numbering and footnotes parts.
#pragma once
#include <string>
#include <vector>

#include "tests/fixture_docx.hpp"

namespace fixthesis {

// Builds thesis packages by joining strings: the snippet functions return XML fragments, the
// caller concatenates them into a body, and the package function adds the section properties and a
// styles part. Text goes in unescaped, so it must already be valid XML content. The fragments use
// the w prefix without declaring it and only parse inside a root that does, such as the one the
// fixture code writes.
inline const std::string W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// <w:p> with an optional style id and one run of text.
inline std::string para(const std::string& text, const std::string& style = "", const std::string& ppr_extra = "",
                        const std::string& rpr = "") {
    // The properties element appears only when it has content. The style comes before the extra
    // properties because the WordprocessingML schema puts w:pStyle first.
    std::string ppr;
    if (!style.empty() || !ppr_extra.empty())
        ppr = "<w:pPr>" + (style.empty() ? std::string() : "<w:pStyle w:val=\"" + style + "\"/>") + ppr_extra +
              "</w:pPr>";
    // Without xml:space="preserve", blanks at either end of the text could be dropped. An empty
    // text still gives a run with an empty w:t.
    std::string r = "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + rpr + "</w:rPr>") +
                    "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    return "<w:p>" + ppr + r + "</w:p>";
}

// The paragraph only refers to a list: num_id means something once the caller supplies a numbering
// part that defines it. ilvl counts from 0.
inline std::string numbered(const std::string& text, int num_id, int ilvl = 0, const std::string& style = "") {
    return para(text, style,
                "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" +
                    std::to_string(num_id) + "\"/></w:numPr>");
}

// Makes one column with one row per element, so two elements give two rows. Each element must be a
// whole paragraph snippet, since a table cell has to end with a paragraph.
inline std::string table(const std::vector<std::string>& cell_paras) {
    std::string t = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
                    "</w:tblGrid>";
    for (const auto& p : cell_paras) t += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>" + p + "</w:tc></w:tr>";
    return t + "</w:tbl>";
}

// A paragraph holding a text box whose content is `inner` (paragraph snippets).
inline std::string textbox(const std::string& inner) {
    // The v prefix is declared on the shape itself, so the snippet does not depend on the document
    // root for it.
    return "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" style=\"width:100pt;height:50pt\">"
           "<v:textbox><w:txbxContent>" +
           inner + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
}

inline std::string styles_xml(const std::string& extra = "", bool with_headings = true) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + W_NS +
                    "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                    "</w:style>";
    // Outline levels count from 0, so Heading1 gets level 0 and Heading3 level 2. Without
    // headings, the Normal, TOC1 and Caption styles are still there.
    if (with_headings)
        for (int i = 1; i <= 3; ++i)
            s += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + std::to_string(i) +
                 "\"><w:name w:val=\"heading " + std::to_string(i) +
                 "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"" + std::to_string(i - 1) +
                 "\"/></w:pPr></w:style>";
    s += "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/></w:style>" +
         extra + "</w:styles>";
    return s;
}

// A package with styles (and the given extra parts) around the body paragraphs.
inline fixture::Entries package(const std::string& body, const std::string& styles = styles_xml(),
                                const fixture::Entries& extra = {}) {
    // The section properties are appended here because w:sectPr must be the last child of the
    // body; callers pass a body without one.
    fixture::Entries e = fixture::minimal_package(body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                                         "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
                                                         "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" "
                                                         "w:gutter=\"0\"/></w:sectPr>");
    e.push_back({"word/styles.xml", styles});
    // Extras are appended and replace nothing. Other styles go in through the styles argument: an
    // extra named word/styles.xml would be a repeated entry, which make_docx rejects.
    for (const auto& x : extra) e.push_back(x);
    return e;
}

// A short thesis: cover, contents, abstract, two chapters with sections, a table with its
// caption, the reference list and acknowledgements.
inline std::string small_thesis_body() {
    // Only the contents lines carry a style; the real headings are plain paragraphs, recognisable
    // by their text alone. "第一章 绪论" therefore occurs twice: in the contents with a page number and
    // TOC1, and in the body with neither.
    return para("某某大学本科毕业论文") + para("目录") + para("第一章 绪论 1", "TOC1") +
           para("1.1 研究背景 2", "TOC1") + para("参考文献 5", "TOC1") + para("摘要") +
           para("本文研究了一种方法,并给出了实验结果。") + para("关键词：方法；实验") + para("") + para("第一章 绪论") +
           para("1.1 研究背景") + para("随着技术的发展,相关研究日益增多,本文对此进行了探讨。") +
           para("表1-1 实验数据") + table({para("0.56"), para("21.15")}) +
           para("第二章 方法") + para("2.1 总体设计") + para("本章介绍系统的总体设计(包括三个模块)。") +
           para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.") +
           para("[2] 李四. 格式规范[J]. 学报, 2021, 3(2): 1-5.") + para("致谢") + para("感谢导师的指导。");
}

}  // namespace fixthesis
