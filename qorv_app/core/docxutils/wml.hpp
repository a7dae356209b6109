// The names of WordprocessingML and of the drawing markup inside it, in Clark form
// ("{namespace}local"), as the element tree spells tags and attribute names. Every module
// that reads or writes a document part takes its names from here, so that a name is spelt
// once and a misspelt one fails to compile instead of matching nothing.
#pragma once
#include <string>

#define QORV_W_URI "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define QORV_WP_URI "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
#define QORV_A_URI "http://schemas.openxmlformats.org/drawingml/2006/main"
#define QORV_PIC_URI "http://schemas.openxmlformats.org/drawingml/2006/picture"
#define QORV_MC_URI "http://schemas.openxmlformats.org/markup-compatibility/2006"
#define QORV_XML_URI "http://www.w3.org/XML/1998/namespace"
#define QORV_M_URI "http://schemas.openxmlformats.org/officeDocument/2006/math"

namespace qorv {

namespace docxutils {

// Namespaces and their Clark tag prefixes (built from literals so that no static
// initialisation order can bite).
inline const std::string W = QORV_W_URI;
inline const std::string WR = "{" QORV_W_URI "}";
inline const std::string WP = QORV_WP_URI;
inline const std::string WPR = "{" QORV_WP_URI "}";
inline const std::string A = QORV_A_URI;
inline const std::string AR = "{" QORV_A_URI "}";
inline const std::string PIC = QORV_PIC_URI;
inline const std::string PICR = "{" QORV_PIC_URI "}";

// xml:space, and the fallback branch of a markup-compatibility block.
inline const std::string XML_SPACE = "{" QORV_XML_URI "}space";
inline const std::string MC_FALLBACK = "{" QORV_MC_URI "}Fallback";
// An Office Math zone: a formula Word writes in place, its words outside w:t.
inline const std::string M_OMATH = "{" QORV_M_URI "}oMath";

}  // namespace docxutils

// WordprocessingML names, elements and attributes alike (w:left is both). Each identifier is
// the local name, except `default_` (a keyword in C++).
namespace wn {
#define QORV_WN(local) inline const std::string local = "{" QORV_W_URI "}" #local;
// Document body, paragraphs, runs, text
QORV_WN(document)
QORV_WN(body)
QORV_WN(p)
QORV_WN(r)
QORV_WN(t)
QORV_WN(tab)
QORV_WN(ptab)
QORV_WN(br)
QORV_WN(cr)
QORV_WN(lastRenderedPageBreak)
QORV_WN(instrText)
QORV_WN(drawing)
QORV_WN(pict)
QORV_WN(object)
QORV_WN(txbxContent)
QORV_WN(tbl)
QORV_WN(tblPr)
QORV_WN(tblBorders)
QORV_WN(insideH)
QORV_WN(insideV)
QORV_WN(footnote)
// Revisions
QORV_WN(ins)
QORV_WN(del)
QORV_WN(moveFrom)
QORV_WN(moveTo)
QORV_WN(rPrChange)
// Paragraph properties
QORV_WN(pPr)
QORV_WN(pStyle)
QORV_WN(jc)
QORV_WN(ind)
QORV_WN(left)
QORV_WN(right)
QORV_WN(hanging)
QORV_WN(leftChars)
QORV_WN(hangingChars)
QORV_WN(firstLine)
QORV_WN(firstLineChars)
QORV_WN(spacing)
QORV_WN(line)
QORV_WN(lineRule)
QORV_WN(before)
QORV_WN(after)
QORV_WN(beforeLines)
QORV_WN(afterLines)
QORV_WN(beforeAutospacing)
QORV_WN(afterAutospacing)
QORV_WN(pageBreakBefore)
QORV_WN(keepNext)
QORV_WN(outlineLvl)
QORV_WN(numPr)
QORV_WN(numId)
QORV_WN(ilvl)
// Run properties
QORV_WN(rPr)
QORV_WN(rStyle)
QORV_WN(rFonts)
QORV_WN(eastAsia)
QORV_WN(ascii)
QORV_WN(hAnsi)
QORV_WN(cs)
QORV_WN(asciiTheme)
QORV_WN(eastAsiaTheme)
QORV_WN(hAnsiTheme)
QORV_WN(cstheme)
QORV_WN(b)
QORV_WN(i)
QORV_WN(iCs)
QORV_WN(u)
QORV_WN(strike)
QORV_WN(vanish)
QORV_WN(vertAlign)
QORV_WN(sz)
QORV_WN(szCs)
QORV_WN(color)
// Notes and comments
QORV_WN(footnoteReference)
QORV_WN(endnoteReference)
QORV_WN(footnoteRef)
QORV_WN(comments)
QORV_WN(comment)
QORV_WN(commentRangeStart)
QORV_WN(commentRangeEnd)
QORV_WN(commentReference)
QORV_WN(author)
QORV_WN(date)
QORV_WN(initials)
// Section properties
QORV_WN(sectPr)
QORV_WN(pgSz)
QORV_WN(pgMar)
QORV_WN(top)
QORV_WN(bottom)
QORV_WN(header)
QORV_WN(footer)
QORV_WN(gutter)
QORV_WN(w)
// Styles
QORV_WN(style)
QORV_WN(styleId)
QORV_WN(type)
QORV_WN(name)
QORV_WN(basedOn)
QORV_WN(next)
QORV_WN(link)
QORV_WN(docDefaults)
QORV_WN(pPrDefault)
QORV_WN(rPrDefault)
// Numbering definitions
QORV_WN(abstractNum)
QORV_WN(abstractNumId)
QORV_WN(num)
QORV_WN(lvl)
QORV_WN(numFmt)
QORV_WN(lvlText)
QORV_WN(suff)
QORV_WN(start)
QORV_WN(lvlRestart)
QORV_WN(isLgl)
QORV_WN(lvlOverride)
QORV_WN(startOverride)
QORV_WN(numStyleLink)
QORV_WN(styleLink)
// Fields, links, bookmarks and content controls
QORV_WN(fldChar)
QORV_WN(fldCharType)
QORV_WN(fldSimple)
QORV_WN(instr)
QORV_WN(hyperlink)
QORV_WN(bookmarkStart)
QORV_WN(bookmarkEnd)
QORV_WN(sdt)
QORV_WN(sdtPr)
QORV_WN(sdtContent)
QORV_WN(docPartObj)
// Document settings
QORV_WN(settings)
QORV_WN(updateFields)
// Common attributes
QORV_WN(val)
QORV_WN(id)
#undef QORV_WN
inline const std::string default_ = "{" QORV_W_URI "}default";
}  // namespace wn

// Drawing names: WordprocessingDrawing (wp_), DrawingML main (a_) and pictures (pic_).
namespace dml {
inline const std::string wp_anchor = "{" QORV_WP_URI "}anchor";
inline const std::string wp_inline = "{" QORV_WP_URI "}inline";
inline const std::string wp_extent = "{" QORV_WP_URI "}extent";
inline const std::string wp_effectExtent = "{" QORV_WP_URI "}effectExtent";
inline const std::string wp_docPr = "{" QORV_WP_URI "}docPr";
inline const std::string wp_positionV = "{" QORV_WP_URI "}positionV";
inline const std::string wp_posOffset = "{" QORV_WP_URI "}posOffset";
inline const std::string wp_wrapTopAndBottom = "{" QORV_WP_URI "}wrapTopAndBottom";
inline const std::string wp_cNvGraphicFramePr = "{" QORV_WP_URI "}cNvGraphicFramePr";
inline const std::string a_graphic = "{" QORV_A_URI "}graphic";
inline const std::string a_graphicData = "{" QORV_A_URI "}graphicData";
inline const std::string a_xfrm = "{" QORV_A_URI "}xfrm";
inline const std::string a_ext = "{" QORV_A_URI "}ext";
inline const std::string a_themeElements = "{" QORV_A_URI "}themeElements";
inline const std::string a_fontScheme = "{" QORV_A_URI "}fontScheme";
inline const std::string a_majorFont = "{" QORV_A_URI "}majorFont";
inline const std::string a_minorFont = "{" QORV_A_URI "}minorFont";
inline const std::string a_latin = "{" QORV_A_URI "}latin";
inline const std::string a_ea = "{" QORV_A_URI "}ea";
inline const std::string a_font = "{" QORV_A_URI "}font";
inline const std::string pic_pic = "{" QORV_PIC_URI "}pic";
inline const std::string pic_spPr = "{" QORV_PIC_URI "}spPr";
}  // namespace dml

}  // namespace qorv
