// read-floor THESIS.docx: the least a reader of a package does. Every XML part inflated and
// parsed by Expat with empty handlers; nothing kept. The whole checker's time is measured
// against it.
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <string_view>

namespace {
void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_text(void*, const XML_Char*, int) {}
bool is_xml(std::string_view n) { return n.ends_with(".xml") || n.ends_with(".rels"); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: read-floor THESIS.docx\n"), 2;
    int err = 0;
    zip_t* za = zip_open(argv[1], ZIP_RDONLY, &err);
    if (!za) return std::fprintf(stderr, "cannot open %s\n", argv[1]), 1;
    static char buf[1 << 16];
    for (zip_int64_t i = 0, n = zip_get_num_entries(za, 0); i < n; ++i) {
        if (!is_xml(zip_get_name(za, i, 0))) continue;
        zip_file_t* f = zip_fopen_index(za, i, 0);
        if (!f) return 1;
        XML_Parser p = XML_ParserCreateNS("UTF-8", '\x01');
        XML_SetElementHandler(p, on_start, on_end);
        XML_SetCharacterDataHandler(p, on_text);
        for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;)
            if (XML_Parse(p, buf, static_cast<int>(got), XML_FALSE) != XML_STATUS_OK) return 1;
        if (XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_OK) return 1;
        XML_ParserFree(p);
        zip_fclose(f);
    }
    zip_discard(za);
    return 0;
}
