// Pictures: the text-area width, floating drawings made inline (children kept in order),
// oversized drawings scaled, picture-only paragraphs normalised (line spacing read through
// the style chain and the document defaults), the labels of the image records, and the
// pass over the real theses.
#include <gtest/gtest.h>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/headings_fix/images.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_images {

using namespace qorv;
using namespace qorv::headings_fix;
using docxutils::AR;
using docxutils::WPR;
using docxutils::WR;
using qorv::xml::Element;

namespace {

const std::string NS = " xmlns:w=\"" QORV_W_URI "\" xmlns:wp=\"" QORV_WP_URI "\" xmlns:a=\"" QORV_A_URI
                       "\" xmlns:pic=\"" QORV_PIC_URI
                       "\" xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
                       " xmlns:v=\"urn:schemas-microsoft-com:vml\"";

std::string graphic_pic(long cx, long cy) {
    return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill/>"
           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
           "\"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic>";
}
std::string anchor_with(long cx, long cy, const std::string& graphic, bool effect = true, bool frame = true) {
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
           "relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>" +
           (effect ? "<wp:effectExtent l=\"1\" t=\"2\" r=\"3\" b=\"4\"/>" : "") + "<wp:wrapNone/>" +
           "<wp:docPr id=\"7\" name=\"图片 7\"/>" + (frame ? "<wp:cNvGraphicFramePr/>" : "") + graphic +
           "</wp:anchor></w:drawing></w:r>";
}
std::string anchor(long cx, long cy) { return anchor_with(cx, cy, graphic_pic(cx, cy)); }
std::string inline_pic(long cx, long cy, long ext_cx = -1, long ext_cy = -1) {
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
           "\"/><wp:effectExtent l=\"5\" t=\"5\" r=\"5\" b=\"5\"/><wp:docPr id=\"3\" name=\"p\"/>" +
           graphic_pic(ext_cx < 0 ? cx : ext_cx, ext_cy < 0 ? cy : ext_cy) + "</wp:inline></w:drawing></w:r>";
}
std::string run(const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; }
std::string textbox(const std::string& inner) {
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"3\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"7000000\" cy=\"2000000\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
           "<wp:docPr id=\"9\" name=\"文本框 9\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:txbx>"
           "<w:txbxContent>" +
           inner + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// A page 11906 twips wide with 1800-twip margins: text area 8306 twips = 5274310 EMU.
const std::string SECT = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                         "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
constexpr long AREA = 5274310;

std::unique_ptr<Element> doc(const std::string& body) {
    return xml::parse("<w:document" + NS + "><w:body>" + body + "</w:body></w:document>");
}
std::unique_ptr<Element> styles(const std::string& inner) { return xml::parse("<w:styles" + NS + ">" + inner + "</w:styles>"); }

std::string names(const Element* e) {
    std::vector<std::string> out;
    if (e)
        for (const auto& c : e->children()) out.emplace_back(xml::split_name(c->tag).second);
    return text::join(out, ",");
}
std::string atts(const Element* e) {
    std::vector<std::string> out;
    if (e)
        for (const auto& [k, v] : e->attrs) out.push_back(std::string(xml::split_name(k).second) + "=" + v);
    return text::join(out, " ");
}
Element* first(Element& root, const std::string& tag) { return root.find_deep(tag); }
std::string labels(const std::vector<ChangeRecord>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.text + ": " + r.new_);
    return text::join(out, " | ");
}

}  // namespace

// ---- Text-area width ---------------------------------------------------------------------------

TEST(FixImageWidth, Table) {
    struct Case {
        const char* what;
        std::string body;
        const char* profile;  // nullptr: none
        std::int64_t want;
    };
    const std::string cover = "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"1000\" "
                              "w:right=\"1200\"/></w:sectPr></w:pPr></w:p>";
    const Case cases[] = {
        {"nothing stated", "<w:p/>", nullptr, 5277600},
        {"profile margins without a page width", "<w:p/>", R"({"spec": {"page": {"left_cm": 3, "right_cm": 3}}})",
         5277600},
        {"page width, default margins", "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>", nullptr, AREA},
        {"too narrow a page", "<w:sectPr><w:pgSz w:w=\"3000\"/></w:sectPr>", nullptr, 2638800},
        {"zero width", "<w:sectPr><w:pgSz w:w=\"0\"/></w:sectPr>", nullptr, 2638800},
        {"document margins", SECT, nullptr, AREA},
        {"profile margins first", SECT, R"({"spec": {"page": {"left_cm": 3, "right_cm": 2.5}}})",
         11906 * 635 - 1080000 - 900000},
        {"number zero is not given", SECT, R"({"spec": {"page": {"left_cm": 0, "right_cm": ""}}})", AREA},
        {"text zero is a margin", SECT, R"({"spec": {"page": {"left_cm": "0"}}})", (11906 - 1800) * 635},
        {"first section's values", cover + SECT, nullptr, (11906 - 1000 - 1200) * 635},
        {"only right from the profile", cover + SECT, R"({"spec": {"page": {"right_cm": 2}}})",
         (11906 - 1000) * 635 - 720000},
        // The correction gives the body the template's own page setup where the comments
        // state no margin: images are scaled to that text width.
        {"the template's page setup", cover + SECT, R"({"page": {"left": "1701", "right": "1418"}})",
         (11906 - 1701 - 1418) * 635},
        {"the comments before the page setup", cover + SECT,
         R"({"page": {"left": "1701", "right": "1418"}, "spec": {"page": {"right_cm": 2}}})",
         (11906 - 1701) * 635 - 720000},
        {"tracked old page setup ignored",
         "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"1800\" w:right=\"1800\"/><w:sectPrChange w:id=\"1\">"
         "<w:sectPr><w:pgSz w:w=\"16838\"/><w:pgMar w:left=\"100\" w:right=\"100\"/></w:sectPr></w:sectPrChange>"
         "</w:sectPr>",
         nullptr, AREA},
    };
    for (const auto& c : cases) {
        auto root = doc(c.body);
        const Json profile = c.profile ? js::parse(c.profile) : Json();
        EXPECT_EQ(detail::text_area_width_emu(*root, c.profile ? &profile : nullptr), c.want) << c.what;
    }
    auto bad = doc("<w:sectPr><w:pgSz w:w=\"11906.5\"/></w:sectPr>");
    EXPECT_THROW(detail::text_area_width_emu(*bad, nullptr), ValueError);
    auto ok = doc(SECT);
    const Json word = js::parse(R"({"spec": {"page": {"left_cm": "三"}}})");
    EXPECT_THROW(detail::text_area_width_emu(*ok, &word), ValueError);
}

TEST(FixImageWidth, APictureIsMeasuredAgainstItsOwnSection) {
    // A cover section of narrow text (wide margins) before a body of the usual width: the
    // body's pictures are shrunk only beyond the body's text, the cover's beyond the cover's.
    const std::string cover_sect = "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"3000\" "
                                   "w:right=\"3500\"/></w:sectPr>";
    const long cover_area = (11906 - 3000 - 3500) * 635;
    const long wide = AREA - 100000;  // wider than the cover's text, narrower than the body's
    const std::string body = "<w:p>" + inline_pic(wide, 1000) + "</w:p><w:p><w:pPr>" + cover_sect + "</w:pPr>" +
                             run("封面") + "</w:p><w:p>" + inline_pic(wide, 1000) + "</w:p><w:p>" +
                             inline_pic(AREA + 200000, 1000) + "</w:p>" + SECT;
    const struct {
        const char* profile;
        std::vector<long> want;  // the widths of the three pictures after the pass
    } cases[] = {
        {nullptr, {cover_area, wide, AREA}},
        // Margins the profile requires are those of every section the pictures stand in.
        {R"({"spec": {"page": {"left_cm": 3.17, "right_cm": 3.17}}})",
         {wide, wide, 11906 * 635 - 2 * 1141200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "no profile");
        auto root = doc(body);
        const Json profile = c.profile ? js::parse(c.profile) : Json();
        detail::normalize_images(*root, c.profile ? &profile : nullptr);
        std::vector<long> got;
        for (const Element* e : root->iter(std::string("{" QORV_WP_URI "}extent"))) got.push_back(std::stol(e->get_or("cx")));
        EXPECT_EQ(got, c.want);
    }
}

// ---- Conversion -----------------------------------------------------------------------------------

TEST(FixImageConvert, ChildrenInOrder) {
    auto root = doc("<w:p>" + anchor(1000, 500) + "</w:p>");
    Element* d = first(*root, WR + "drawing");
    ASSERT_TRUE(detail::convert_anchor_to_inline(*d));
    EXPECT_EQ(names(d), "inline");
    const Element* inl = d->find(WPR + "inline");
    EXPECT_EQ(atts(inl), "distT=0 distB=0 distL=0 distR=0");
    EXPECT_EQ(names(inl), "extent,effectExtent,docPr,cNvGraphicFramePr,graphic");
    EXPECT_EQ(atts(inl->find(WPR + "docPr")), "id=7 name=图片 7");
    EXPECT_FALSE(detail::convert_anchor_to_inline(*d));

    auto lean = doc("<w:p>" + anchor_with(1000, 500, graphic_pic(1000, 500), false, false) + "</w:p>");
    Element* ld = first(*lean, WR + "drawing");
    ASSERT_TRUE(detail::convert_anchor_to_inline(*ld));
    EXPECT_EQ(names(ld->find(WPR + "inline")), "extent,docPr,graphic");

    auto inl_only = doc("<w:p>" + inline_pic(1000, 500) + "</w:p>");
    const std::string before = xml::serialize(*inl_only);
    EXPECT_FALSE(detail::convert_anchor_to_inline(*first(*inl_only, WR + "drawing")));
    EXPECT_EQ(xml::serialize(*inl_only), before);
}

// ---- Scaling -------------------------------------------------------------------------------------------

TEST(FixImageScale, Table) {
    // Limit 2000000: 3000000 × 1000001 becomes 2000000 × 666667 (rounded down).
    auto root = doc("<w:p>" + inline_pic(3000000, 1000001, 2900000, 900000) + "</w:p>");
    Element* d = first(*root, WR + "drawing");
    ASSERT_TRUE(detail::scale_oversized_drawing(*d, 2000000));
    EXPECT_EQ(atts(first(*root, WPR + "extent")), "cx=2000000 cy=666667");
    EXPECT_EQ(atts(first(*root, WPR + "effectExtent")), "l=0 t=0 r=0 b=0");
    EXPECT_EQ(atts(first(*root, AR + "ext")), "cx=2000000 cy=666667");

    struct Unchanged {
        const char* what;
        std::string extent;
    };
    for (const Unchanged& u : {Unchanged{"as wide as the limit", "cx=\"2000000\" cy=\"10\""},
                               Unchanged{"zero width", "cx=\"0\" cy=\"10\""}, Unchanged{"no height", "cx=\"9000000\""}}) {
        auto r = doc("<w:p><w:r><w:drawing><wp:inline><wp:extent " + u.extent +
                     "/><wp:docPr id=\"1\" name=\"x\"/></wp:inline></w:drawing></w:r></w:p>");
        const std::string before = xml::serialize(*r);
        EXPECT_FALSE(detail::scale_oversized_drawing(*first(*r, WR + "drawing"), 2000000)) << u.what;
        EXPECT_EQ(xml::serialize(*r), before) << u.what;
    }
    auto bad = doc("<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9e6\" cy=\"1\"/></wp:inline></w:drawing></w:r></w:p>");
    EXPECT_THROW(detail::scale_oversized_drawing(*first(*bad, WR + "drawing"), 2000000), ValueError);

    // A chart: extent and effect extent only.
    auto chart = doc("<w:p>" +
                     anchor_with(4000000, 2000000,
                                 "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                                 "<c:chart xmlns:c=\"urn:chart\"/></a:graphicData></a:graphic>") +
                     "</w:p>");
    Element* cd = first(*chart, WR + "drawing");
    // The anchor given as container is scaled and stays floating.
    ASSERT_TRUE(detail::scale_oversized_drawing(*cd, 2000000, cd->find(WPR + "anchor")));
    EXPECT_EQ(names(cd), "anchor");
    EXPECT_EQ(atts(first(*chart, WPR + "extent")), "cx=2000000 cy=1000000");
    EXPECT_EQ(atts(first(*chart, WPR + "effectExtent")), "l=0 t=0 r=0 b=0");
}

// ---- Paragraph format and the pass ------------------------------------------------------------------

TEST(FixImagePass, LabelsAndParagraphFormat) {
    struct Case {
        const char* what;
        std::string para;  // one w:p
        std::string want_labels;
        std::string want_ppr;  // children of the resulting w:pPr
        std::string want_spacing = "";
        std::string want_ind = "";
    };
    const Case cases[] = {
        {"picture-only with exact spacing and first-line indent",
         "<w:p><w:pPr><w:spacing w:line=\"300\" w:lineRule=\"exact\"/><w:ind w:firstLineChars=\"200\" "
         "w:firstLine=\"480\"/></w:pPr>" + inline_pic(1000, 1000) + "</w:p>",
         "（图片段落）: 段落格式归一化", "spacing,jc", "line=240 lineRule=auto"},
        {"floating oversized, already centred",
         "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + anchor(9000000, 3000000) + "</w:p>",
         "（图片段落）: 浮动→内嵌 / 超宽缩放", "jc"},
        {"text and a narrow inline picture", "<w:p>" + run("如图所示") + inline_pic(1000, 1000) + "</w:p>", "", ""},
        {"text and a floating picture wider than the text",
         "<w:p>" + run("  这是一段很长的说明文字，用来检查记录只取前四十个字符，而不是整段文字全部放进去的情况。  ") +
             anchor(9000000, 1000) + "</w:p>",
         "这是一段很长的说明文字，用来检查记录只取前四十个字符，而不是整段文字全部放进去的: 浮动→内嵌 / 超宽缩放", ""},
        {"text and a floating picture narrower than the text stays floating",
         "<w:p>" + anchor(1000, 1000) + run("图3为烧结温度不同的样品的复介电常数。") + "</w:p>", "", ""},
        {"a floating picture anchored between the words of its caption stays floating",
         "<w:p>" + run("图") + anchor(1000, 1000) + run("2 不同温度烧结样品的XRD图谱") + "</w:p>", "", ""},
        {"nothing to do", "<w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>" +
                              inline_pic(1000, 1000) + "</w:p>",
         "", "jc,spacing"},
        {"jc before the mark's run properties", "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr>" + inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "jc,rPr"},
        {"at-least spacing stays",
         "<w:p><w:pPr><w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/><w:jc w:val=\"left\"/></w:pPr>" +
             inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "spacing,jc", "line=300 lineRule=atLeast"},
        {"left indent stays, first line goes",
         "<w:p><w:pPr><w:ind w:left=\"420\" w:firstLine=\"420\"/><w:jc w:val=\"center\"/></w:pPr>" +
             inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "ind,jc", "", "left=420"},
        {"an empty w:ind goes", "<w:p><w:pPr><w:ind/><w:jc w:val=\"center\"/></w:pPr>" + inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "jc"},
        {"two floating drawings, the first oversized",
         "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + anchor(9000000, 100) + anchor(1000, 100) + "</w:p>",
         "（图片段落）: 浮动→内嵌 / 超宽缩放 / 浮动→内嵌", "jc"},
        {"VML picture: paragraph format only",
         "<w:p><w:r><w:pict><v:shape><v:imagedata/></v:shape></w:pict></w:r></w:p>", "（图片段落）: 段落格式归一化", "jc"},
        {"picture in a table cell: page width, not the cell's",
         "<w:tbl><w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>" + anchor(6000000, 600) +
             "</w:p></w:tc></w:tr></w:tbl>",
         "（图片段落）: 浮动→内嵌 / 超宽缩放 / 段落格式归一化", "jc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = doc(c.para + SECT);
        auto recs = detail::normalize_images(*root, nullptr);
        EXPECT_EQ(labels(recs), c.want_labels);
        Element* p = first(*root, WR + "p");
        EXPECT_EQ(names(p->find(WR + "pPr")), c.want_ppr);
        if (!c.want_spacing.empty()) {
            EXPECT_EQ(atts(first(*p, WR + "spacing")), c.want_spacing);
        }
        if (!c.want_ind.empty()) {
            EXPECT_EQ(atts(first(*p, WR + "ind")), c.want_ind);
        }
        for (const auto& r : recs) {
            EXPECT_EQ(r.kind, "image");
            EXPECT_EQ(r.level, 0);
            EXPECT_EQ(r.old, "原始图片格式");
            EXPECT_EQ(r.new_name, r.new_);
            EXPECT_DOUBLE_EQ(r.conf, 0.9);
            EXPECT_EQ(r.para, p);
            EXPECT_FALSE(r.note.has_value());
        }
        if (std::string(c.what).find("table cell") != std::string::npos) {
            EXPECT_EQ(first(*root, WPR + "extent")->get_or("cx"), std::to_string(AREA));
        }
        // A second pass over its own output changes nothing.
        const std::string once = xml::serialize(*root);
        EXPECT_TRUE(detail::normalize_images(*root, nullptr).empty());
        EXPECT_EQ(xml::serialize(*root), once);
    }
}

TEST(FixImagePass, SkipSetAndTextBoxes) {
    auto root = doc("<w:p>" + anchor(9000000, 100) + "</w:p>" + SECT);
    Element* p = first(*root, WR + "p");
    const std::string before = xml::serialize(*root);
    const ParagraphSet skip{p};
    EXPECT_TRUE(detail::normalize_images(*root, nullptr, &skip).empty());
    EXPECT_EQ(xml::serialize(*root), before);
    const ParagraphSet empty;
    EXPECT_EQ(detail::normalize_images(*root, nullptr, &empty).size(), 1u);

    // A floating text box holding text and an oversized picture: both converted and scaled
    // while the outer paragraph is visited; the outer keeps its format (the box's text counts
    // as its text); the nested picture paragraph gets its own format step.
    auto tb = doc("<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>" +
                  textbox("<w:p>" + run("框内文字") + "</w:p><w:p>" + anchor(8000000, 100) + "</w:p>") + "</w:p>" + SECT);
    auto recs = detail::normalize_images(*tb, nullptr);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].text, "框内文字");
    EXPECT_EQ(recs[0].new_, "浮动→内嵌 / 超宽缩放 / 浮动→内嵌 / 超宽缩放");
    EXPECT_EQ(recs[1].new_, "段落格式归一化");
    EXPECT_EQ(first(*tb, WR + "jc")->get_or(WR + "val"), "left");
    EXPECT_EQ(tb->iter(WPR + "anchor").size(), 0u);
}

TEST(FixImagePass, DroppedAnchorChildrenAreNotVisited) {
    // A damaged anchor that holds a paragraph with a picture among its positioning
    // children: the conversion drops it, and the pass never visits what it dropped.
    std::string a = anchor(9000000, 100);
    a.replace(a.find("<wp:wrapNone/>"), std::string("<wp:wrapNone/>").size(),
              "<wp:wrapNone><w:p>" + inline_pic(9000000, 100) + "</w:p></wp:wrapNone>");
    auto root = doc("<w:p>" + a + "</w:p><w:p>" + anchor(9000000, 100) + "</w:p>" + SECT);
    const auto recs = detail::normalize_images(*root, nullptr);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].new_, "浮动→内嵌 / 超宽缩放 / 段落格式归一化");
    EXPECT_EQ(recs[1].new_, "浮动→内嵌 / 超宽缩放 / 段落格式归一化");
    EXPECT_EQ(root->iter(WR + "drawing").size(), 2u);
}

TEST(FixImagePass, EffectiveExactSpacing) {
    const std::string st =
        "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr></w:pPrDefault>"
        "</w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"body\"><w:name w:val=\"body\"/><w:basedOn w:val=\"a\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"loose\"><w:name w:val=\"loose\"/><w:pPr><w:spacing w:line=\"360\"/>"
        "</w:pPr></w:style>";
    auto styles_root = styles(st);
    const ImageStyles ctx{styles_root.get()};
    struct Case {
        const char* what;
        std::string para;
        std::string want_labels;
        std::string want_spacing;  // attributes of the resulting direct w:spacing, "<none>" for none
    };
    const Case cases[] = {
        {"picture-only, exact from the defaults through the style chain",
         "<w:p><w:pPr><w:pStyle w:val=\"body\"/><w:jc w:val=\"center\"/></w:pPr>" + inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "line=240 lineRule=auto"},
        {"picture-only on the default style, spacing before kept",
         "<w:p><w:pPr><w:spacing w:before=\"120\"/><w:jc w:val=\"center\"/></w:pPr>" + inline_pic(10, 10) + "</w:p>",
         "（图片段落）: 段落格式归一化", "before=120 line=240 lineRule=auto"},
        {"a style with auto spacing", "<w:p><w:pPr><w:pStyle w:val=\"loose\"/><w:jc w:val=\"center\"/></w:pPr>" +
                                          inline_pic(10, 10) + "</w:p>",
         "", "<none>"},
        {"text and a floating picture on exact spacing stays floating",
         "<w:p><w:pPr><w:pStyle w:val=\"body\"/></w:pPr>" + run("见下图") + anchor(9000000, 100) + "</w:p>",
         "见下图: 超宽缩放", "<none>"},
        {"left floating and nothing else: no record",
         "<w:p><w:pPr><w:pStyle w:val=\"body\"/></w:pPr>" + run("见下图") + anchor(1000, 100) + "</w:p>", "",
         "<none>"},
        {"its own auto spacing overrides the style",
         "<w:p><w:pPr><w:pStyle w:val=\"body\"/><w:spacing w:line=\"300\" w:lineRule=\"auto\"/></w:pPr>" +
             run("见下图") + anchor(9000000, 100) + "</w:p>",
         "见下图: 浮动→内嵌 / 超宽缩放", "line=300 lineRule=auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = doc(c.para + SECT);
        EXPECT_EQ(labels(detail::normalize_images(*root, nullptr, nullptr, ctx)), c.want_labels);
        Element* p = first(*root, WR + "p");
        const Element* sp = p->find(WR + "pPr") ? p->find(WR + "pPr")->find(WR + "spacing") : nullptr;
        EXPECT_EQ(sp ? atts(sp) : "<none>", c.want_spacing);
    }
    // Without the styles part only the paragraph's own spacing is read.
    auto root = doc("<w:p><w:pPr><w:pStyle w:val=\"body\"/><w:jc w:val=\"center\"/></w:pPr>" + inline_pic(10, 10) +
                    "</w:p>" + SECT);
    EXPECT_FALSE(detail::normalize_image_para_format(*first(*root, WR + "p")));
    EXPECT_TRUE(detail::normalize_image_para_format(*first(*root, WR + "p"), ctx));
}

TEST(FixImagePass, ACentredPictureShowsNoFirstLineIndent) {
    // The body's style indents the first line by two characters; a picture's paragraph that
    // states a zero of its own stands centred, and must go on doing so.
    const std::string st =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><w:pPr>"
        "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"fig\"><w:name w:val=\"figure\"/><w:pPr><w:jc w:val=\"center\"/>"
        "</w:pPr></w:style>";
    auto styles_root = styles(st);
    const ImageStyles ctx{styles_root.get()};
    const docxutils::StyleTable table = docxutils::styles_of(*styles_root);
    struct Case {
        const char* what;
        std::string ppr;           // the picture paragraph's own properties
        std::string want_labels;
        std::string want_ind;      // attributes of the resulting direct w:ind, "<none>" for none
    };
    const Case cases[] = {
        {"a zero of its own against the body's indent stays",
         "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/>", "", "firstLineChars=0 firstLine=0"},
        {"a zero in twips alone gives way to the body's characters: both zeros",
         "<w:ind w:firstLine=\"0\"/><w:jc w:val=\"center\"/>", "（图片段落）: 段落格式归一化", "firstLineChars=0 firstLine=0"},
        {"no indent of its own takes the body's: a zero is written",
         "<w:jc w:val=\"center\"/>", "（图片段落）: 段落格式归一化", "firstLineChars=0 firstLine=0"},
        {"its own indent becomes a zero", "<w:ind w:left=\"0\" w:firstLineChars=\"200\" w:firstLine=\"480\"/>",
         "（图片段落）: 段落格式归一化", "left=0 firstLineChars=0 firstLine=0"},
        {"a style without an indent: its own indent just goes",
         "<w:pStyle w:val=\"fig\"/><w:ind w:firstLine=\"420\"/>", "（图片段落）: 段落格式归一化", "<none>"},
        {"a hanging indent is no first-line indent and stays",
         "<w:ind w:left=\"420\" w:hanging=\"420\"/><w:jc w:val=\"center\"/>", "", "left=420 hanging=420"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = doc("<w:p><w:pPr>" + c.ppr + "</w:pPr>" + inline_pic(10, 10) + "</w:p>" + SECT);
        EXPECT_EQ(labels(detail::normalize_images(*root, nullptr, nullptr, ctx)), c.want_labels);
        Element* p = first(*root, WR + "p");
        const Element* ppr = p->find(WR + "pPr");
        const Element* ind = ppr ? ppr->find(WR + "ind") : nullptr;
        EXPECT_EQ(ind ? atts(ind) : "<none>", c.want_ind);
        // What Word shows: centred, and the first line not indented.
        const auto shown = docxutils::shown_para_props(table, detail::cur_style_id(*p), docxutils::detail::ppr_to_dict(ppr));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(js::get(*shown, "jc") ? js::get(*shown, "jc")->get<std::string>() : "", "center");
        const docxutils::ShownIndent si = docxutils::shown_indent(*shown);
        if (si.kind == docxutils::ShownIndent::Kind::first_line)
            EXPECT_EQ(js::get(*shown, si.key)->get<std::string>(), "0");
        const std::string once = xml::serialize(*root);
        EXPECT_TRUE(detail::normalize_images(*root, nullptr, nullptr, ctx).empty());
        EXPECT_EQ(xml::serialize(*root), once);
    }
}

TEST(FixImagePass, APicturePlacedOnThePageInItsCaptionFollowsTheCaption) {
    // A chart floating at a spot of the page (text above and below), anchored in its caption:
    // placed at the top of the caption's paragraph, it goes where the caption goes.
    auto placed = [](const std::string& from, const std::string& wrap) {
        std::string a = anchor(1000, 1000);
        a.replace(a.find("<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"),
                  std::string("<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>").size(),
                  "<wp:positionV relativeFrom=\"" + from + "\"><wp:posOffset>1035685</wp:posOffset>");
        a.replace(a.find("<wp:wrapNone/>"), std::string("<wp:wrapNone/>").size(), wrap);
        return a;
    };
    struct Case {
        const char* what;
        std::string para;
        std::string want_labels;
        std::string want_from;  // the positionV's relativeFrom after the pass
    };
    const Case cases[] = {
        {"in its caption, placed on the page", "<w:p>" + placed("page", "<wp:wrapTopAndBottom/>") + run("图 1-1：数据库热度趋势") + "</w:p>",
         "图 1-1：数据库热度趋势: 随图题定位", "paragraph"},
        {"in its caption, placed against the margin",
         "<w:p>" + placed("margin", "<wp:wrapTopAndBottom/>") + run("图2 系统结构") + "</w:p>", "图2 系统结构: 随图题定位",
         "paragraph"},
        {"in a sentence, not a caption", "<w:p>" + placed("page", "<wp:wrapTopAndBottom/>") + run("如下图所示，系统分为三层。") + "</w:p>",
         "", "page"},
        {"behind or over the text (a cover's emblem)", "<w:p>" + placed("page", "<wp:wrapNone/>") + run("图1 校徽") + "</w:p>", "",
         "page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = doc(c.para + SECT);
        EXPECT_EQ(labels(detail::normalize_images(*root, nullptr)), c.want_labels);
        const Element* v = first(*root, WPR + "positionV");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->get_or("relativeFrom"), c.want_from);
        if (c.want_from == "paragraph") {
            ASSERT_EQ(v->size(), 1u);
            EXPECT_EQ(v->child(0)->tag, WPR + "posOffset");
            EXPECT_EQ(v->child(0)->text.view(), "0");
        }
        const std::string once = xml::serialize(*root);
        EXPECT_TRUE(detail::normalize_images(*root, nullptr).empty());
        EXPECT_EQ(xml::serialize(*root), once);
    }
}

TEST(FixImagePass, APictureMadeInlineKeepsItsCaptionOnItsPage) {
    const std::string centred = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    const std::string caption = "<w:p>" + run("图1-1 系统结构") + "</w:p>";
    const std::string prose = "<w:p>" + run("系统由三个模块组成。") + "</w:p>";
    struct Case {
        const char* what;
        std::string body;
        int keep_at;  // the paragraph (0-based) that keeps with the next one; -1: none does
        std::string want_labels;
    };
    const Case cases[] = {
        {"caption under the picture", "<w:p>" + centred + anchor(1000, 1000) + "</w:p>" + caption, 0,
         "（图片段落）: 浮动→内嵌 / 与图题同页"},
        {"caption above the picture", caption + "<w:p>" + centred + anchor(1000, 1000) + "</w:p>", 0,
         "（图片段落）: 浮动→内嵌 / 与图题同页"},
        {"no caption beside it", "<w:p>" + centred + anchor(1000, 1000) + "</w:p>" + prose, -1,
         "（图片段落）: 浮动→内嵌"},
        {"a picture already inline moves nothing", "<w:p>" + centred + inline_pic(1000, 1000) + "</w:p>" + caption, -1, ""},
        {"a picture on a line of text stays with its text", "<w:p>" + run("如图") + anchor(9000000, 1000) + "</w:p>" + caption, -1,
         "如图: 浮动→内嵌 / 超宽缩放"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = doc(c.body + SECT);
        EXPECT_EQ(labels(detail::normalize_images(*root, nullptr)), c.want_labels);
        const std::vector<Element*> ps = root->iter(WR + "p");
        for (std::size_t i = 0; i < ps.size(); ++i) {
            const Element* ppr = ps[i]->find(WR + "pPr");
            EXPECT_EQ(ppr && ppr->find(WR + "keepNext"), static_cast<int>(i) == c.keep_at) << i;
        }
        const std::string once = xml::serialize(*root);
        EXPECT_TRUE(detail::normalize_images(*root, nullptr).empty());
        EXPECT_EQ(xml::serialize(*root), once);
    }
}
}  // namespace test_fix_images
