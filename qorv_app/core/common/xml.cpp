#include "qorv_app/core/common/xml.hpp"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <mutex>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::xml {

namespace {

constexpr char NS_SEP = '\x01';
const std::string XML_NS = "http://www.w3.org/XML/1998/namespace";

std::string clark(const char* expat_name) {
    const char* sep = std::strchr(expat_name, NS_SEP);
    if (!sep) return expat_name;
    std::string out;
    out.reserve(std::strlen(expat_name) + 2);
    out += '{';
    out.append(expat_name, sep);
    out += '}';
    out += sep + 1;
    return out;
}

struct ParseState {
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element*> stack;
    std::shared_ptr<NsInfo> ns = std::make_shared<NsInfo>();
    std::vector<std::pair<std::string, std::string>> pending_decls;
    std::string error;
    // Character data goes to the text of the open element, or to the tail of its last child.
    std::string* sink = nullptr;
    // Tag names repeat endlessly in OOXML; converting each raw name once saves most of the work.
    // (Expat reuses its name buffers, so the lookup goes by content, never by pointer.)
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> names;

    const std::string& name(const char* raw) {
        std::string_view key(raw);
        auto it = names.find(key);
        if (it == names.end()) it = names.emplace(std::string(key), clark(raw)).first;
        return it->second;
    }

    void fail(std::string msg) {
        if (error.empty()) error = std::move(msg);
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL on_ns_start(void* data, const XML_Char* prefix, const XML_Char* uri) {
    auto* st = static_cast<ParseState*>(data);
    std::pair<std::string, std::string> d(prefix ? prefix : "", uri ? uri : "");
    st->ns->all_decls.push_back(d);
    st->pending_decls.push_back(std::move(d));
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* st = static_cast<ParseState*>(data);
    if (static_cast<int>(st->stack.size()) >= MAX_DEPTH) {
        st->fail("XML 嵌套过深（超过 " + std::to_string(MAX_DEPTH) + " 层）");
        return;
    }
    auto el = std::make_unique<Element>(st->name(name));
    std::size_t n = 0;
    while (atts[2 * n]) ++n;
    el->attrs.reserve(n);
    for (const XML_Char** a = atts; *a; a += 2) el->attrs.emplace_back(st->name(a[0]), a[1]);
    el->ns = st->ns;
    Element* raw;
    if (st->stack.empty()) {
        el->parsed_root = true;
        st->ns->root_decls = st->pending_decls;
        raw = el.get();
        st->root = std::move(el);
    } else {
        raw = st->stack.back()->append(std::move(el));
    }
    st->pending_decls.clear();
    st->stack.push_back(raw);
    st->sink = &raw->text;
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto* st = static_cast<ParseState*>(data);
    Element* done = st->stack.back();
    st->stack.pop_back();
    st->sink = st->stack.empty() ? nullptr : &done->tail;
}

void XMLCALL on_chars(void* data, const XML_Char* s, int len) {
    auto* st = static_cast<ParseState*>(data);
    if (st->sink) st->sink->append(s, static_cast<std::size_t>(len));
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<ParseState*>(data)->fail("XML 含有 DOCTYPE 声明，出于安全考虑不予解析");
}

void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<ParseState*>(data)->fail("XML 含有实体声明，出于安全考虑不予解析");
}

struct Registry {
    std::mutex mu;
    std::vector<std::pair<std::string, std::string>> entries;  // (prefix, uri)
};

Registry& registry() {
    static Registry r;
    return r;
}

void escape_text(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

void escape_attr(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
}

struct Writer {
    std::map<std::string, std::string, std::less<>> prefix_of;  // uri -> prefix
    std::string out;

    void qname(std::string_view clark_name) {
        auto [uri, local] = split_name(clark_name);
        if (!uri.empty()) {
            const std::string& p = prefix_of.find(uri)->second;
            if (!p.empty()) {
                out += p;
                out += ':';
            }
        }
        out += local;
    }

    void element(const Element& e, bool top, const std::vector<std::pair<std::string, std::string>>& decls) {
        out += '<';
        qname(e.tag);
        if (top) {
            for (const auto& [p, u] : decls) {
                out += p.empty() ? " xmlns" : " xmlns:";
                out += p;
                out += "=\"";
                escape_attr(out, u);
                out += '"';
            }
        }
        for (const auto& [k, v] : e.attrs) {
            out += ' ';
            qname(k);
            out += "=\"";
            escape_attr(out, v);
            out += '"';
        }
        if (e.text.empty() && e.size() == 0) {
            out += " />";
        } else {
            out += '>';
            escape_text(out, e.text);
            for (const auto& c : e.children()) element(*c, false, decls);
            out += "</";
            qname(e.tag);
            out += '>';
        }
        escape_text(out, e.tail);
    }
};

// The namespaces a subtree uses. The default namespace ("" prefix) cannot serve every one:
// unprefixed attributes are in no namespace, and an element in no namespace would inherit it.
struct UsedNames {
    std::vector<std::string_view> uris;
    std::vector<std::string_view> attr_uris;
    bool plain_element = false;  // some element is in no namespace

    bool may_be_default(std::string_view uri) const {
        return !plain_element && std::find(attr_uris.begin(), attr_uris.end(), uri) == attr_uris.end();
    }
};

UsedNames collect_uris(const Element& e) {
    UsedNames used;
    e.walk([&](const Element& el) {
        auto [u, l] = split_name(el.tag);
        if (!u.empty())
            used.uris.push_back(u);
        else
            used.plain_element = true;
        for (const auto& a : el.attrs) {
            auto [au, al] = split_name(a.first);
            if (!au.empty()) {
                used.uris.push_back(au);
                used.attr_uris.push_back(au);
            }
        }
    });
    for (auto* v : {&used.uris, &used.attr_uris}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    return used;
}

}  // namespace

Element::~Element() {
    // Tear deep trees down iteratively so that destruction never recurses without bound.
    std::vector<std::unique_ptr<Element>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<Element> e = std::move(pending.back());
        pending.pop_back();
        for (auto& c : e->children_) pending.push_back(std::move(c));
        e->children_.clear();
    }
}

const std::string* Element::get(std::string_view name) const {
    for (const auto& a : attrs)
        if (a.first == name) return &a.second;
    return nullptr;
}

std::string Element::get_or(std::string_view name, std::string_view fallback) const {
    const std::string* v = get(name);
    return v ? *v : std::string(fallback);
}

void Element::set(std::string_view name, std::string_view value) {
    for (auto& a : attrs)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attrs.emplace_back(std::string(name), std::string(value));
}

void Element::erase_attr(std::string_view name) {
    attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == name; }),
                attrs.end());
}

Element* Element::find(std::string_view t) const {
    for (const auto& c : children_)
        if (c->tag == t) return c.get();
    return nullptr;
}

std::vector<Element*> Element::findall(std::string_view t) const {
    std::vector<Element*> out;
    for (const auto& c : children_)
        if (c->tag == t) out.push_back(c.get());
    return out;
}

std::size_t Element::index_of(const Element* c) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == c) return i;
    return static_cast<std::size_t>(-1);
}

Element* Element::append(std::unique_ptr<Element> c) {
    c->parent_ = this;
    children_.push_back(std::move(c));
    return children_.back().get();
}

Element* Element::insert(std::size_t index, std::unique_ptr<Element> c) {
    c->parent_ = this;
    index = std::min(index, children_.size());
    auto it = children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(c));
    return it->get();
}

std::unique_ptr<Element> Element::remove(Element* c) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == c) {
            std::unique_ptr<Element> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

void Element::walk(const std::function<void(Element&)>& fn) {
    std::vector<Element*> stack{this};
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        fn(*e);
        for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) stack.push_back(it->get());
    }
}

void Element::walk(const std::function<void(const Element&)>& fn) const {
    std::vector<const Element*> stack{this};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        fn(*e);
        for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) stack.push_back(it->get());
    }
}

std::vector<Element*> Element::iter(std::string_view t) {
    std::vector<Element*> out;
    walk([&](Element& e) {
        if (t.empty() || e.tag == t) out.push_back(&e);
    });
    return out;
}

Element* Element::find_deep(std::string_view t) {
    std::vector<Element*> stack{this};
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        if (e->tag == t) return e;
        for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

std::string Element::itertext_of(std::string_view t) const {
    std::string out;
    walk([&](const Element& e) {
        if (e.tag == t) out += e.text;
    });
    return out;
}

std::pair<std::string_view, std::string_view> split_name(std::string_view c) {
    if (c.size() > 1 && c.front() == '{') {
        // A namespace name may hold '}' but an XML name may not: the last brace closes it.
        std::size_t close = c.rfind('}');
        if (close != std::string_view::npos) return {c.substr(1, close - 1), c.substr(close + 1)};
    }
    return {std::string_view(), c};
}

std::unique_ptr<Element> parse(std::string_view utf8) {
    // A UTF-8 byte order mark is harmless; some tools write one.
    if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);

    ParseState st;
    // The encoding argument overrides any declaration inside the text: the bytes are UTF-8.
    st.parser = XML_ParserCreateNS("UTF-8", NS_SEP);
    if (!st.parser) throw ParseError("无法创建 XML 解析器");
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } guard{st.parser};
    XML_SetUserData(st.parser, &st);
    XML_SetParamEntityParsing(st.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetNamespaceDeclHandler(st.parser, on_ns_start, nullptr);
    XML_SetElementHandler(st.parser, on_start, on_end);
    XML_SetCharacterDataHandler(st.parser, on_chars);
    XML_SetStartDoctypeDeclHandler(st.parser, on_doctype);
    XML_SetEntityDeclHandler(st.parser, on_entity);

    // Feed in bounded chunks: XML_Parse takes an int length.
    constexpr std::size_t CHUNK = 1 << 24;
    std::size_t pos = 0;
    do {
        std::size_t n = std::min(CHUNK, utf8.size() - pos);
        bool last = pos + n >= utf8.size();
        if (XML_Parse(st.parser, utf8.data() + pos, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (!st.error.empty()) throw ParseError(st.error);
            // Expat rejects malformed UTF-8 as a bad token; tell a decoding failure apart only
            // then, so that valid text is not scanned twice.
            if (!text::valid_utf8(utf8)) throw DecodeError("XML 部件不是有效的 UTF-8 文本");
            throw ParseError(std::string("XML 格式错误：") + XML_ErrorString(XML_GetErrorCode(st.parser)) +
                             "（第 " + std::to_string(XML_GetCurrentLineNumber(st.parser)) + " 行，第 " +
                             std::to_string(XML_GetCurrentColumnNumber(st.parser) + 1) + " 列）");
        }
        pos += n;
    } while (pos < utf8.size());
    if (!st.error.empty()) throw ParseError(st.error);
    if (!st.root) throw ParseError("XML 格式错误：没有根元素");
    return std::move(st.root);
}

void register_namespace(const std::string& prefix, const std::string& uri) {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto& e = r.entries;
    e.erase(std::remove_if(e.begin(), e.end(), [&](const auto& p) { return p.first == prefix || p.second == uri; }),
            e.end());
    e.emplace_back(prefix, uri);
}

const std::string* registered_prefix(const std::string& uri) {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    for (const auto& p : r.entries)
        if (p.second == uri) return &p.first;
    return nullptr;
}

std::string serialize(const Element& elem) {
    const UsedNames names = collect_uris(elem);
    const std::vector<std::string_view>& used = names.uris;

    std::vector<std::pair<std::string, std::string>> reg;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mu);
        reg = r.entries;
    }
    const NsInfo* info = elem.ns.get();

    Writer w;
    std::map<std::string, std::string> uri_of;  // prefix -> uri, to keep prefixes unique
    auto take = [&](const std::string& uri, const std::string& prefix) {
        w.prefix_of[uri] = prefix;
        uri_of[prefix] = uri;
    };
    auto free_prefix = [&](const std::string& p) { return uri_of.find(p) == uri_of.end(); };
    auto usable = [&](const std::string& p, const std::string& uri) {
        return free_prefix(p) && (!p.empty() || names.may_be_default(uri));
    };
    std::vector<std::string> unplaced;
    // Registered prefixes first, so that a source binding never steals w, wp, a or pic.
    for (std::string_view u : used) {
        std::string uri(u);
        if (uri == XML_NS) {
            w.prefix_of[uri] = "xml";
            continue;
        }
        auto it = std::find_if(reg.begin(), reg.end(), [&](const auto& p) { return p.second == uri; });
        if (it != reg.end() && usable(it->first, uri))
            take(uri, it->first);
        else
            unplaced.push_back(uri);
    }
    std::vector<std::string> generated;
    for (const std::string& uri : unplaced) {
        std::string chosen;
        bool found = false;
        if (info) {
            for (const auto& [p, u] : info->all_decls)
                if (u == uri && usable(p, uri)) {
                    chosen = p;
                    found = true;
                    break;
                }
        }
        if (!found) {
            // Elements made in an undeclared namespace get here, and a namespace declared only
            // as the default where the default cannot serve it.
            for (int n = 0;; ++n) {
                chosen = "ns" + std::to_string(n);
                if (free_prefix(chosen)) break;
            }
        }
        take(uri, chosen);
    }

    std::vector<std::pair<std::string, std::string>> decls;
    for (const auto& [uri, p] : w.prefix_of)
        if (uri != XML_NS) decls.emplace_back(p, uri);
    if (elem.parsed_root && info) {
        // Keep every declaration of the source root: mc:Ignorable may name prefixes no element uses.
        for (const auto& [p, u] : info->root_decls) {
            if (u.empty() || p == "xml") continue;
            if (p.empty() && names.plain_element) continue;  // it would capture the plain elements
            auto it = uri_of.find(p);
            if (it != uri_of.end()) continue;  // the prefix is declared already (same or other namespace)
            uri_of[p] = u;
            decls.emplace_back(p, u);
        }
    }
    std::sort(decls.begin(), decls.end());

    w.out.reserve(1024);
    w.element(elem, true, decls);
    return std::move(w.out);
}

}  // namespace qorv::xml
