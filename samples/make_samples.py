#!/usr/bin/env python3
"""Writes the small sample template and thesis kept in samples/ (run once; outputs are committed)."""
import os
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

CT = DECL + (
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '{extra}</Types>')
PKG_RELS = DECL + (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    '</Relationships>')
DOC_RELS = DECL + (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    '{extra}</Relationships>')

STYLES = DECL + f'<w:styles xmlns:w="{W}">' + (
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
    '<w:pPr><w:spacing w:line="360" w:lineRule="auto"/><w:ind w:firstLineChars="200"/><w:jc w:val="both"/></w:pPr>'
    '<w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
    '<w:pPr><w:spacing w:before="480" w:after="360"/><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr>'
    '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="30"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>'
    '<w:pPr><w:spacing w:before="240" w:after="240"/><w:outlineLvl w:val="1"/></w:pPr>'
    '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="28"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/>'
    '<w:pPr><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="24"/></w:rPr></w:style>'
    '</w:styles>')


def p(text, style=None, comment=None):
    ppr = f'<w:pPr><w:pStyle w:val="{style}"/></w:pPr>' if style else ''
    if comment is None:
        return f'<w:p>{ppr}<w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>'
    return (f'<w:p>{ppr}<w:commentRangeStart w:id="{comment}"/><w:r><w:t xml:space="preserve">{text}</w:t></w:r>'
            f'<w:commentRangeEnd w:id="{comment}"/><w:r><w:commentReference w:id="{comment}"/></w:r></w:p>')


def document(paras):
    return DECL + f'<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>' + ''.join(paras) + (
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
        '<w:pgMar w:top="1701" w:right="1417" w:bottom="1417" w:left="1701" w:header="851" w:footer="992" w:gutter="0"/>'
        '</w:sectPr></w:body></w:document>')


def comments(texts):
    body = ''.join(
        f'<w:comment w:id="{i}" w:author="教务处" w:initials="JW"><w:p><w:r><w:t>{t}</w:t></w:r></w:p></w:comment>'
        for i, t in enumerate(texts))
    return DECL + f'<w:comments xmlns:w="{W}">{body}</w:comments>'


def write(path, entries):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)


here = os.path.dirname(os.path.abspath(__file__))
refs = [
    '[1] 王小明. 深度学习图像分割方法研究[D]. 北京: 某某大学, 2020.',
    '[2] 李华, 张伟. 卷积神经网络综述[J]. 计算机学报, 2019, 42(6): 1229-1251.',
    '[3] He K, Zhang X, Ren S, et al. Deep residual learning for image recognition[C]. CVPR, 2016: 770-778.',
]
tpl_paras = [
    p('摘  要', comment=0),
    p('本文研究了……（摘要正文）'),
    p('第1章 绪论', 'Heading1', comment=1),
    p('1.1 研究背景', 'Heading2', comment=2),
    p('1.1.1 国内外现状', 'Heading3'),
    p('正文内容示例，每段首行缩进两个字符。', comment=3),
    p('参考文献', 'Heading1'),
] + [p(r) for r in refs]
tpl_comments = [
    '摘要标题黑体三号，居中，段前24磅，段后18磅。',
    '一级标题黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。',
    '二级标题黑体四号，左对齐，段前12磅，段后6磅。',
    '正文宋体小四号，不加粗，首行缩进2字符，1.5倍行距。页边距上2.5cm，下2.5cm，左3cm，右2.5cm。',
]
write(os.path.join(here, 'sample_template.docx'), [
    ('[Content_Types].xml', CT.format(extra='<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>')),
    ('_rels/.rels', PKG_RELS),
    ('word/document.xml', document(tpl_paras)),
    ('word/styles.xml', STYLES),
    ('word/comments.xml', comments(tpl_comments)),
    ('word/_rels/document.xml.rels', DOC_RELS.format(extra='<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>')),
])
thesis_paras = [
    p('摘要'),
    p('本文以某系统为例,研究了格式检查的方法(初稿)。'),
    p('第1章 绪论'),
    p('1.1 研究背景'),
    p('随着高校毕业论文数量的增长,格式检查的工作量越来越大。'),
    p('1.3 论文结构'),
    p('第2章 相关工作'),
    p('本章介绍相关工作;首先说明问题。'),
    p('参考文献'),
] + [p(r) for r in refs]
write(os.path.join(here, 'sample_thesis.docx'), [
    ('[Content_Types].xml', CT.format(extra='')),
    ('_rels/.rels', PKG_RELS),
    ('word/document.xml', document(thesis_paras)),
    ('word/styles.xml', STYLES),
    ('word/_rels/document.xml.rels', DOC_RELS.format(extra='')),
])
