// write-floor THESIS.docx COPY.docx: the least a writer of a corrected package does. Every
// part inflated, every XML part parsed by Expat with empty handlers, and every part written
// again deflated at zlib's default level. The whole correction's time is measured against it.
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <list>
#include <string>
#include <string_view>

namespace {
void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_text(void*, const XML_Char*, int) {}
bool is_xml(std::string_view n) { return n.ends_with(".xml") || n.ends_with(".rels"); }
// What Z_DEFAULT_COMPRESSION stands for; libzip's own default (0) would be its slowest, 9.
constexpr zip_uint32_t ZLIB_DEFAULT_LEVEL = 6;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: write-floor THESIS.docx COPY.docx\n"), 2;
    int err = 0;
    zip_t* in = zip_open(argv[1], ZIP_RDONLY, &err);
    zip_t* out = in ? zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &err) : nullptr;
    if (!out) return std::fprintf(stderr, "cannot open %s or %s\n", argv[1], argv[2]), 1;
    std::list<std::string> parts;  // libzip reads them at zip_close
    for (zip_int64_t i = 0, n = zip_get_num_entries(in, 0); i < n; ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_stat_index(in, i, 0, &st) == 0 ? zip_fopen_index(in, i, 0) : nullptr;
        if (!f) return 1;
        std::string& data = parts.emplace_back(st.size, '\0');
        if (zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size)) return 1;
        zip_fclose(f);
        if (is_xml(st.name)) {
            XML_Parser p = XML_ParserCreateNS("UTF-8", '\x01');
            XML_SetElementHandler(p, on_start, on_end);
            XML_SetCharacterDataHandler(p, on_text);
            if (XML_Parse(p, data.data(), static_cast<int>(data.size()), XML_TRUE) != XML_STATUS_OK) return 1;
            XML_ParserFree(p);
        }
        zip_source_t* src = zip_source_buffer(out, data.data(), data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(out, st.name, src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0 || zip_set_file_compression(out, idx, ZIP_CM_DEFLATE, ZLIB_DEFAULT_LEVEL) < 0)
            return 1;
    }
    zip_discard(in);
    return zip_close(out) == 0 ? 0 : 1;
}
