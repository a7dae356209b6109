#include "qorv_app/core/common/xml.hpp"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::xml {

namespace detail {

const NameRec* empty_name_rec() noexcept {
    static const NameRec rec{std::string(), std::hash<std::string_view>{}(std::string_view()), std::string::npos};
    return &rec;
}

// A name's text keyed with the hash its record already holds.
struct NameKey {
    std::string_view clark;
    std::size_t hash;
    friend bool operator==(const NameKey& a, const NameKey& b) noexcept {
        return a.hash == b.hash && a.clark == b.clark;
    }
};
struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const noexcept { return k.hash; }
};

// The memory of one parse (or of one element made on its own): bump-allocated blocks, freed
// together when the last element allocated in it or using it goes.
struct Arena {
    struct Block {
        Block* next;
        std::size_t size;
    };

    std::size_t live = 0;  // elements that keep this arena alive
    Block* blocks = nullptr;
    char* cur = nullptr;
    char* end = nullptr;
    std::size_t next_block;
    std::vector<NameRec*> names;
    static constexpr std::size_t SMALL_NAMES = 8;
    std::unordered_map<NameKey, const NameRec*, NameKeyHash> name_index;  // over `names`, once many
    // Code names elements by the same few constant strings over and over: the record last
    // found for a string at that address is tried first, and taken only if its text is equal.
    static constexpr unsigned GUESS_BITS = 7;
    const NameRec* guess[std::size_t(1) << GUESS_BITS] = {};
    NsInfo ns;

    explicit Arena(std::size_t first_block = 512) : next_block(first_block) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (NameRec* n : names) delete n;
        while (blocks) {
            Block* b = blocks;
            blocks = b->next;
            ::operator delete(b);
        }
    }

    void release() noexcept {
        if (--live == 0) delete this;
    }

    void* alloc(std::size_t n, std::size_t align = alignof(std::max_align_t)) {
        std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur) + (align - 1)) & ~(std::uintptr_t(align) - 1);
        if (!cur || p + n > reinterpret_cast<std::uintptr_t>(end)) {
            std::size_t size = std::max(next_block, n + align + sizeof(Block));
            if (next_block < (std::size_t(1) << 20)) next_block *= 2;
            auto* b = static_cast<Block*>(::operator new(size));
            b->next = blocks;
            b->size = size;
            blocks = b;
            cur = reinterpret_cast<char*>(b + 1);
            end = reinterpret_cast<char*>(b) + size;
            p = (reinterpret_cast<std::uintptr_t>(cur) + (align - 1)) & ~(std::uintptr_t(align) - 1);
        }
        cur = reinterpret_cast<char*>(p + n);
        return reinterpret_cast<void*>(p);
    }

    const char* copy(std::string_view s) {
        if (s.empty()) return "";
        auto* p = static_cast<char*>(alloc(s.size(), 1));
        std::memcpy(p, s.data(), s.size());
        return p;
    }

    template <class T>
    T* alloc_array(std::size_t n) {
        return static_cast<T*>(alloc(n * sizeof(T), alignof(T)));
    }

    Name add_name(std::string clark) {
        auto* r = new NameRec;
        r->hash = std::hash<std::string_view>{}(clark);
        r->sep = std::string::npos;
        if (clark.size() > 1 && clark.front() == '{') {
            std::size_t close = clark.rfind('}');
            if (close != std::string::npos) r->sep = close;
        }
        r->clark = std::move(clark);
        names.push_back(r);
        // The small arenas of elements made on their own are searched in a line.
        if (names.size() > SMALL_NAMES) {
            if (name_index.empty())
                for (const NameRec* n : names) name_index.emplace(NameKey{n->clark, n->hash}, n);
            else
                name_index.emplace(NameKey{r->clark, r->hash}, r);
        }
        return Name(r);
    }

    Name intern(std::string_view clark) {
        if (clark.empty()) return Name();
        // Fibonacci hashing spreads addresses that differ by a fixed stride over the slots.
        const std::size_t slot =
            static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(clark.data()) * 0x9E3779B97F4A7C15ull) >>
                                     (64 - GUESS_BITS));
        if (const NameRec* g = guess[slot]; g && g->clark == clark) return Name(g);
        const std::size_t h = std::hash<std::string_view>{}(clark);
        const NameRec* found = nullptr;
        if (names.size() > SMALL_NAMES) {
            if (auto it = name_index.find(NameKey{clark, h}); it != name_index.end()) found = it->second;
        } else {
            for (const NameRec* n : names)
                if (n->hash == h && n->clark == clark) {
                    found = n;
                    break;
                }
        }
        if (!found) found = add_name(std::string(clark)).r_;
        guess[slot] = found;
        return Name(found);
    }

    // The same name in this arena.
    Name adopt(Name n) {
        if (n.empty()) return n;
        for (const NameRec* r : names)
            if (r == n.r_) return n;
        return intern(n.view());
    }

    static constexpr std::size_t ELEMENT_ALIGN = 32;
    static_assert(sizeof(Element) % ELEMENT_ALIGN == 0, "elements pack on their bounds");

    Element* new_element(Name tag) {
        void* mem = alloc(sizeof(Element), ELEMENT_ALIGN);
        auto* e = new (mem) Element(Element::InArena{}, this, tag);
        e->in_arena_ = true;
        ++live;
        return e;
    }

    // Parser access to the element's storage.
    static Attr* attr_slots(Element& e, std::size_t n) {
        Arena* a = e.arena();
        e.attrs.p_ = a->alloc_array<Attr>(n);
        e.attrs.cap_ = static_cast<std::uint32_t>(n);
        return e.attrs.p_;
    }
    static void attrs_done(Element& e, std::size_t n) { e.attrs.n_ = static_cast<std::uint32_t>(n); }
    static void set_kids(Element& e, Element** kids, std::size_t n) {
        e.kids_ = kids;
        e.nkids_ = e.capkids_ = static_cast<std::uint32_t>(n);
    }
    static void set_parent(Element& e, Element* p) { e.parent_ = p; }
    // Ends the attributes of a subtree whose arena goes as a whole: their values may hold
    // memory of their own.
    static void drop_attrs(Element& top) noexcept {
        visit(top, [](Element& e) {
            e.attrs.destroy_all();
            return Visit::descend;
        });
    }
    static void mark_parsed(Element& e, bool root) {
        e.parsed_ = true;
        e.parsed_root_ = root;
    }
    static void borrow(Text& t, const char* p, std::size_t n) { t.borrow(p, n); }
};

}  // namespace detail

using detail::Arena;

// ---- Name, Text, Attr --------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, Name n) { return os << n.view(); }
std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }
std::ostream& operator<<(std::ostream& os, const Attr& a) { return os << a.first << "=\"" << a.second << '"'; }
std::ostream& operator<<(std::ostream& os, const Attrs& a) {
    os << '{';
    for (const Attr& x : a) os << ' ' << x;
    return os << " }";
}

bool operator==(const Attr& a, const std::pair<std::string, std::string>& b) {
    return a.first == b.first && a.second == b.second;
}

namespace {
std::uint32_t checked_size(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("XML 文本过长");
    return static_cast<std::uint32_t>(n);
}
}  // namespace

Text& Text::assign(std::string_view s) {
    if (s.empty()) {
        clear();
        return *this;
    }
    if (cap_ >= s.size() && !(s.data() >= p_ && s.data() < p_ + cap_)) {
        std::memcpy(const_cast<char*>(p_), s.data(), s.size());
        n_ = static_cast<std::uint32_t>(s.size());
        return *this;
    }
    const std::uint32_t n = checked_size(s.size());
    char* p = new char[n];
    std::memcpy(p, s.data(), n);
    release();
    p_ = p;
    n_ = n;
    cap_ = n;
    return *this;
}

Text& Text::append(std::string_view s) {
    if (s.empty()) return *this;
    const std::size_t want = std::size_t(n_) + s.size();
    if (cap_ >= want) {
        std::memmove(const_cast<char*>(p_) + n_, s.data(), s.size());
        n_ = static_cast<std::uint32_t>(want);
        return *this;
    }
    const std::uint32_t cap = checked_size(std::max(want, std::size_t(cap_) * 2));
    char* p = new char[cap];
    std::memcpy(p, p_, n_);
    std::memcpy(p + n_, s.data(), s.size());
    release();
    p_ = p;
    n_ = static_cast<std::uint32_t>(want);
    cap_ = cap;
    return *this;
}

Text& Text::operator=(Text&& o) noexcept {
    if (this != &o) {
        release();
        p_ = o.p_;
        n_ = o.n_;
        cap_ = o.cap_;
        o.reset_empty();
    }
    return *this;
}

// ---- Attrs -------------------------------------------------------------------------

void Attrs::destroy_all() noexcept {
    for (std::uint32_t i = 0; i < n_; ++i) p_[i].~Attr();
    n_ = 0;
}

void Attrs::reserve(std::size_t n) {
    if (n <= cap_) return;
    const std::size_t cap = std::max<std::size_t>({n, std::size_t(cap_) * 2, 4});
    Attr* np = arena_->alloc_array<Attr>(cap);
    for (std::uint32_t i = 0; i < n_; ++i) {
        new (&np[i]) Attr(std::move(p_[i]));
        p_[i].~Attr();
    }
    p_ = np;
    cap_ = checked_size(cap);
}

Attr* Attrs::find(std::string_view name) noexcept {
    for (std::uint32_t i = 0; i < n_; ++i)
        if (p_[i].first == name) return &p_[i];
    return nullptr;
}

Attrs& Attrs::operator=(const Attrs& o) {
    if (this == &o) return *this;
    std::vector<std::pair<std::string, std::string>> copy;
    copy.reserve(o.size());
    for (const Attr& a : o) copy.emplace_back(a.first.str(), a.second);
    return *this = copy;
}

Attrs& Attrs::operator=(const std::vector<std::pair<std::string, std::string>>& v) {
    destroy_all();
    reserve(v.size());
    for (const auto& [k, val] : v) {
        new (&p_[n_]) Attr{arena_->intern(k), val};
        ++n_;
    }
    return *this;
}

bool operator==(const Attrs& a, const Attrs& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].first == b[i].first) || !(a[i].second == b[i].second)) return false;
    return true;
}

bool operator==(const Attrs& a, const std::vector<std::pair<std::string, std::string>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// ---- Element -----------------------------------------------------------------------

namespace {
// A fresh arena for an element made on its own; the element is its one user.
Arena* private_arena() {
    auto* a = new Arena(256);
    a->live = 1;
    return a;
}
}  // namespace

Element::Element(InArena, Arena* a, Name t) noexcept : tag(t), attrs(a) {}

Element::Element(Arena* a, std::string_view t) : tag(a->intern(t)), attrs(a) {}

Element::Element(std::string_view t) : Element(private_arena(), t) {}

void Element::destroy(Element* e) noexcept {
    if (e->in_arena_) {
        Arena* a = e->arena();
        e->~Element();
        a->release();
    } else {
        e->~Element();
        ::operator delete(e);
    }
}

void Element::operator delete(Element* e, std::destroying_delete_t) noexcept { destroy(e); }

Element::~Element() {
    attrs.destroy_all();
    // Tear the subtree down iteratively so that destruction never recurses without bound.
    if (nkids_) {
        std::vector<Element*> pending(kids_, kids_ + nkids_);
        nkids_ = 0;
        while (!pending.empty()) {
            Element* d = pending.back();
            pending.pop_back();
            pending.insert(pending.end(), d->kids_, d->kids_ + d->nkids_);
            d->nkids_ = 0;
            destroy(d);
        }
    }
    if (!in_arena_) attrs.arena_->release();
}

const NsInfo* Element::ns() const noexcept { return parsed_ ? &arena()->ns : nullptr; }

const std::string* Element::get(std::string_view name) const noexcept {
    for (const Attr& a : attrs)
        if (a.first == name) return &a.second;
    return nullptr;
}

std::string Element::get_or(std::string_view name, std::string_view fallback) const {
    const std::string* v = get(name);
    return v ? *v : std::string(fallback);
}

void Element::set(std::string_view name, std::string_view value) {
    if (Attr* a = attrs.find(name)) {
        a->second = value;
        return;
    }
    // The value may come from this element's own attributes, which reserve() may move.
    std::string v(value);
    attrs.reserve(std::size_t(attrs.n_) + 1);
    new (&attrs.p_[attrs.n_]) Attr{arena()->intern(name), std::move(v)};
    ++attrs.n_;
}

void Element::erase_attr(std::string_view name) noexcept {
    std::uint32_t out = 0;
    for (std::uint32_t i = 0; i < attrs.n_; ++i) {
        if (attrs.p_[i].first == name) continue;
        if (out != i) {
            attrs.p_[out].first = attrs.p_[i].first;
            attrs.p_[out].second = std::move(attrs.p_[i].second);
        }
        ++out;
    }
    for (std::uint32_t i = out; i < attrs.n_; ++i) attrs.p_[i].~Attr();
    attrs.n_ = out;
}

const Element* Element::find(std::string_view t) const noexcept {
    for (std::uint32_t i = 0; i < nkids_; ++i)
        if (kids_[i]->tag == t) return kids_[i];
    return nullptr;
}

Element* Element::find(std::string_view t) noexcept {
    return const_cast<Element*>(static_cast<const Element*>(this)->find(t));
}

std::vector<const Element*> Element::findall(std::string_view t) const {
    std::vector<const Element*> out;
    for (std::uint32_t i = 0; i < nkids_; ++i)
        if (kids_[i]->tag == t) out.push_back(kids_[i]);
    return out;
}

std::vector<Element*> Element::findall(std::string_view t) {
    std::vector<Element*> out;
    for (std::uint32_t i = 0; i < nkids_; ++i)
        if (kids_[i]->tag == t) out.push_back(kids_[i]);
    return out;
}

std::size_t Element::index_of(const Element* c) const noexcept {
    for (std::uint32_t i = 0; i < nkids_; ++i)
        if (kids_[i] == c) return i;
    return static_cast<std::size_t>(-1);
}

void Element::reserve_children(std::size_t n) {
    if (n <= capkids_) return;
    const std::size_t cap = std::max<std::size_t>({n, std::size_t(capkids_) * 2, 4});
    Element** nk = arena()->alloc_array<Element*>(cap);
    if (nkids_) std::memcpy(nk, kids_, nkids_ * sizeof(Element*));
    kids_ = nk;
    capkids_ = checked_size(cap);
}

Element* Element::append(std::unique_ptr<Element> c) { return insert(nkids_, std::move(c)); }

Element* Element::append(std::string_view t) {
    reserve_children(std::size_t(nkids_) + 1);
    Arena* a = arena();
    Element* c = a->new_element(a->intern(t));
    c->parent_ = this;
    kids_[nkids_++] = c;
    return c;
}

std::unique_ptr<Element> Element::make(std::string_view t) {
    Arena* a = arena();
    return std::unique_ptr<Element>(a->new_element(a->intern(t)));
}

Element* Element::insert(std::size_t index, std::unique_ptr<Element> c) {
    reserve_children(std::size_t(nkids_) + 1);
    index = std::min<std::size_t>(index, nkids_);
    Element* raw = c.release();
    raw->parent_ = this;
    std::memmove(kids_ + index + 1, kids_ + index, (nkids_ - index) * sizeof(Element*));
    kids_[index] = raw;
    ++nkids_;
    return raw;
}

std::unique_ptr<Element> Element::remove(Element* c) {
    for (std::uint32_t i = 0; i < nkids_; ++i) {
        if (kids_[i] != c) continue;
        std::memmove(kids_ + i, kids_ + i + 1, (nkids_ - i - 1) * sizeof(Element*));
        --nkids_;
        c->parent_ = nullptr;
        return std::unique_ptr<Element>(c);
    }
    return nullptr;
}

void Element::walk(const std::function<void(Element&)>& fn) {
    visit(*this, [&](Element& e) {
        fn(e);
        return Visit::descend;
    });
}

void Element::walk(const std::function<void(const Element&)>& fn) const {
    visit(*this, [&](const Element& e) {
        fn(e);
        return Visit::descend;
    });
}

namespace {
// Tag tests over a walk: the last name that matched and the last that did not are known by
// handle, so the text is compared about once per distinct name.
struct TagTest {
    std::string_view tag;
    const void* yes = nullptr;
    const void* no = nullptr;
    bool operator()(Name n) {
        if (tag.empty() || n.handle() == yes) return true;
        if (n.handle() == no) return false;
        const bool hit = n == tag;
        (hit ? yes : no) = n.handle();
        return hit;
    }
};
}  // namespace

std::vector<const Element*> Element::iter(std::string_view t) const {
    std::vector<const Element*> out;
    TagTest test{t};
    visit(*this, [&](const Element& e) {
        if (test(e.tag)) out.push_back(&e);
        return Visit::descend;
    });
    return out;
}

std::vector<Element*> Element::iter(std::string_view t) {
    std::vector<const Element*> found = static_cast<const Element*>(this)->iter(t);
    std::vector<Element*> out;
    out.reserve(found.size());
    for (const Element* e : found) out.push_back(const_cast<Element*>(e));
    return out;
}

const Element* Element::find_deep(std::string_view t) const {
    const Element* found = nullptr;
    visit(*this, [&](const Element& e) {
        if (e.tag != t) return Visit::descend;
        found = &e;
        return Visit::stop;
    });
    return found;
}

Element* Element::find_deep(std::string_view t) {
    return const_cast<Element*>(static_cast<const Element*>(this)->find_deep(t));
}

std::string Element::itertext_of(std::string_view t) const {
    std::string out;
    visit(*this, [&](const Element& e) {
        if (e.tag == t) out += e.text.view();
        return Visit::descend;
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

// ---- Parsing -----------------------------------------------------------------------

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

// Names in OOXML share long namespace prefixes and differ at the end: hash the length and the
// last bytes.
struct TailHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = s.size() * 0x9E3779B97F4A7C15ull;
        if (s.size() >= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, s.data() + s.size() - 8, 8);
            std::memcpy(&b, s.data() + s.size() / 2 - 4, 8);
            h ^= (a + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
            h ^= (b ^ (h >> 29)) * 0x165667B19E3779F9ull;
        } else {
            for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

}  // namespace

struct Parser::State {
    struct Frame {
        Element* e;
        std::size_t first_kid;  // its children so far are kids[first_kid...]
    };

    XML_Parser parser = nullptr;
    Arena* arena = nullptr;
    std::size_t made = 0;  // elements made in the arena
    Element* root = nullptr;
    std::vector<Frame> stack;
    std::vector<Element*> kids;
    std::vector<std::pair<std::string, std::string>> pending_decls;
    std::string error;
    bool bom_checked = false;
    std::string head;  // the first bytes, until the byte order mark test
    bool done = false;
    // Character data goes to the text of the open element, or to the tail of its last child;
    // it arrives in pieces and is copied to the arena once whole.
    Text* sink = nullptr;
    std::string chars;
    // Each raw Expat name is converted and interned once per parse. (Expat reuses its name
    // buffers, so the lookup goes by content, never by pointer.)
    std::unordered_map<std::string, Name, TailHash, std::equal_to<>> names;

    Name name(const char* raw) {
        std::string_view key(raw);
        auto it = names.find(key);
        if (it == names.end()) it = names.emplace(std::string(key), arena->add_name(clark(raw))).first;
        return it->second;
    }

    void flush_chars() {
        if (chars.empty()) return;
        if (sink) Arena::borrow(*sink, arena->copy(chars), chars.size());
        chars.clear();
    }

    void fail(std::string msg) {
        if (error.empty()) error = std::move(msg);
        XML_StopParser(parser, XML_FALSE);
    }

    ~State() {
        if (parser) XML_ParserFree(parser);
        // A parse that did not finish leaves elements without owner. Everything made is under an
        // open element, a closed one not yet given to its parent, or a closed root; only
        // attribute values hold memory outside the arena, so those end first and the arena
        // goes as a whole.
        if (arena) {
            for (const Frame& f : stack) Arena::drop_attrs(*f.e);
            for (Element* k : kids) Arena::drop_attrs(*k);
            if (stack.empty() && root) Arena::drop_attrs(*root);
            delete arena;
        }
    }
};

namespace {

using State = Parser::State;

void XMLCALL on_ns_start(void* data, const XML_Char* prefix, const XML_Char* uri) {
    auto* st = static_cast<State*>(data);
    std::pair<std::string, std::string> d(prefix ? prefix : "", uri ? uri : "");
    st->arena->ns.all_decls.push_back(d);
    st->pending_decls.push_back(std::move(d));
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* st = static_cast<State*>(data);
    if (static_cast<int>(st->stack.size()) >= MAX_DEPTH) {
        st->fail("XML 嵌套过深（超过 " + std::to_string(MAX_DEPTH) + " 层）");
        return;
    }
    st->flush_chars();
    Arena* a = st->arena;
    Element* el = a->new_element(st->name(name));
    ++st->made;
    std::size_t n = 0;
    while (atts[2 * n]) ++n;
    if (n) {
        Attr* slots = Arena::attr_slots(*el, n);
        for (std::size_t i = 0; i < n; ++i) {
            new (&slots[i]) Attr{st->name(atts[2 * i]), std::string(atts[2 * i + 1])};
        }
        Arena::attrs_done(*el, n);
    }
    if (st->stack.empty()) {
        Arena::mark_parsed(*el, true);
        a->ns.root_decls = st->pending_decls;
        st->root = el;
    } else {
        Arena::mark_parsed(*el, false);
        Arena::set_parent(*el, st->stack.back().e);
        st->kids.push_back(el);
    }
    st->pending_decls.clear();
    st->stack.push_back({el, st->kids.size()});
    st->sink = &el->text;
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto* st = static_cast<State*>(data);
    st->flush_chars();
    State::Frame f = st->stack.back();
    st->stack.pop_back();
    const std::size_t n = st->kids.size() - f.first_kid;
    if (n) {
        Element** arr = st->arena->alloc_array<Element*>(n);
        std::memcpy(arr, st->kids.data() + f.first_kid, n * sizeof(Element*));
        Arena::set_kids(*f.e, arr, n);
        st->kids.resize(f.first_kid);
    }
    st->sink = st->stack.empty() ? nullptr : &f.e->tail;
}

void XMLCALL on_chars(void* data, const XML_Char* s, int len) {
    auto* st = static_cast<State*>(data);
    if (st->sink) st->chars.append(s, static_cast<std::size_t>(len));
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<State*>(data)->fail("XML 含有 DOCTYPE 声明，出于安全考虑不予解析");
}

void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<State*>(data)->fail("XML 含有实体声明，出于安全考虑不予解析");
}

[[noreturn]] void throw_expat_error(State& st) {
    if (!st.error.empty()) throw ParseError(st.error);
    throw ParseError(std::string("XML 格式错误：") + XML_ErrorString(XML_GetErrorCode(st.parser)) + "（第 " +
                     std::to_string(XML_GetCurrentLineNumber(st.parser)) + " 行，第 " +
                     std::to_string(XML_GetCurrentColumnNumber(st.parser) + 1) + " 列）");
}

void feed_expat(State& st, std::string_view piece, bool last) {
    // Feed in bounded chunks: XML_Parse takes an int length.
    constexpr std::size_t CHUNK = 1 << 24;
    std::size_t pos = 0;
    do {
        std::size_t n = std::min(CHUNK, piece.size() - pos);
        bool end = last && pos + n >= piece.size();
        if (XML_Parse(st.parser, piece.data() + pos, static_cast<int>(n), end ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            throw_expat_error(st);
        pos += n;
    } while (pos < piece.size());
}

}  // namespace

Parser::Parser() : st_(std::make_unique<State>()) {
    State& st = *st_;
    st.arena = new Arena(64 * 1024);
    // The encoding argument overrides any declaration inside the text: the bytes are UTF-8.
    st.parser = XML_ParserCreateNS("UTF-8", NS_SEP);
    if (!st.parser) throw ParseError("无法创建 XML 解析器");
    XML_SetUserData(st.parser, &st);
    XML_SetParamEntityParsing(st.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetNamespaceDeclHandler(st.parser, on_ns_start, nullptr);
    XML_SetElementHandler(st.parser, on_start, on_end);
    XML_SetCharacterDataHandler(st.parser, on_chars);
    XML_SetStartDoctypeDeclHandler(st.parser, on_doctype);
    XML_SetEntityDeclHandler(st.parser, on_entity);
}

Parser::~Parser() = default;

void Parser::feed(std::string_view piece) {
    State& st = *st_;
    if (st.done) throw ParseError("XML 解析器已用完");
    if (!st.bom_checked) {
        // A UTF-8 byte order mark is harmless; some tools write one. The first three bytes
        // are gathered before the test, however the text is cut.
        st.head.append(piece);
        if (st.head.size() < 3) return;
        st.bom_checked = true;
        std::string_view h(st.head);
        if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
        if (!h.empty()) feed_expat(st, h, false);
        std::string().swap(st.head);
        return;
    }
    if (!piece.empty()) feed_expat(st, piece, false);
}

std::unique_ptr<Element> Parser::finish() {
    State& st = *st_;
    if (st.done) throw ParseError("XML 解析器已用完");
    st.done = true;
    std::string_view rest;
    if (!st.bom_checked) rest = st.head;  // fewer than three bytes in all
    feed_expat(st, rest, true);
    if (!st.error.empty()) throw ParseError(st.error);
    if (!st.root) throw ParseError("XML 格式错误：没有根元素");
    st.arena->live = st.made;
    st.arena = nullptr;  // owned by its elements from now on
    return std::unique_ptr<Element>(st.root);
}

std::unique_ptr<Element> parse(std::string_view utf8) {
    Parser p;
    try {
        p.feed(utf8);
        return p.finish();
    } catch (const ParseError&) {
        // Expat rejects malformed UTF-8 as a bad token; tell a decoding failure apart only
        // then, so that valid text is not scanned twice.
        if (p.st_->error.empty() && !text::valid_utf8(utf8)) throw DecodeError("XML 部件不是有效的 UTF-8 文本");
        throw;
    }
}

// ---- Serialisation -----------------------------------------------------------------

Prefixes::Prefixes(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    for (const auto& [p, u] : entries) *this = with(p, u);
}

Prefixes Prefixes::with(std::string_view prefix, std::string_view uri) const {
    Prefixes out;
    out.entries_.reserve(entries_.size() + 1);
    for (const auto& e : entries_)
        if (e.first != prefix && e.second != uri) out.entries_.push_back(e);
    out.entries_.emplace_back(std::string(prefix), std::string(uri));
    return out;
}

const std::string* Prefixes::prefix_of(std::string_view uri) const noexcept {
    for (const auto& e : entries_)
        if (e.second == uri) return &e.first;
    return nullptr;
}

namespace {

// Text escapes &, < and > and the carriage return (a reader turns a literal one, and a CR LF
// pair, into a line feed); an attribute value also its quote and the line feed and tab that
// a reader would otherwise normalise to blanks.
template <bool InAttr>
void escape(std::string& out, std::string_view s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* rep;
        switch (s[i]) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': if (!InAttr) continue; rep = "&quot;"; break;
            case '\n': if (!InAttr) continue; rep = "&#10;"; break;
            case '\r': rep = "&#13;"; break;
            case '\t': if (!InAttr) continue; rep = "&#9;"; break;
            default: continue;
        }
        out.append(s.data() + start, i - start);
        out += rep;
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
}

void escape_text(std::string& out, std::string_view s) { escape<false>(out, s); }
void escape_attr(std::string& out, std::string_view s) { escape<true>(out, s); }

// Names seen by handle, then by text: elements made on their own each have an arena (and so
// handles) of their own, while a tree holds only a few dozen distinct names.
using detail::NameKey;
using detail::NameKeyHash;

template <class V>
struct NameCache {
    std::unordered_map<const void*, V*> by_handle;
    std::unordered_map<NameKey, V, NameKeyHash> by_text;
    // Handles seen lately, by their address bits: a tree's few dozen names nearly all hit here.
    static constexpr unsigned SLOT_BITS = 7;
    struct Slot {
        const void* handle = nullptr;
        V* value = nullptr;
    };
    Slot slots[std::size_t(1) << SLOT_BITS];

    // The value of `n`, and whether it was made now (then the caller fills it in).
    std::pair<V*, bool> get(Name n) {
        // Fibonacci hashing: records allocated at a fixed stride still spread over the slots.
        Slot& s = slots[(reinterpret_cast<std::uintptr_t>(n.handle()) * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS)];
        if (s.handle == n.handle()) return {s.value, false};
        bool made = false;
        V* v;
        if (auto it = by_handle.find(n.handle()); it != by_handle.end()) {
            v = it->second;
        } else {
            auto [t, fresh] = by_text.try_emplace(NameKey{n.view(), n.hash()});
            made = fresh;
            v = &t->second;
            by_handle.emplace(n.handle(), v);
        }
        s = {n.handle(), v};
        return {v, made};
    }
};

// The namespaces a subtree uses. The default namespace ("" prefix) cannot serve every one:
// unprefixed attributes are in no namespace, and an element in no namespace would inherit it.
struct UsedNames {
    std::vector<std::string_view> uris;
    std::vector<std::string_view> attr_uris;
    bool plain_element = false;  // some element is in no namespace
    // What the written text's size is made of, less the prefixes (known only later).
    std::size_t elements = 0, attributes = 0, bytes = 0;

    bool may_be_default(std::string_view uri) const {
        return !plain_element && std::find(attr_uris.begin(), attr_uris.end(), uri) == attr_uris.end();
    }
};

using PrefixMap = std::map<std::string, std::string, std::less<>>;  // uri -> prefix

struct Writer {
    const PrefixMap* prefix_of = nullptr;
    NameCache<std::string> qnames;  // name -> written name
    std::string out;
    // Where the text goes in pieces, if anywhere: then `out` holds only the piece being written.
    const std::function<void(std::string_view)>* sink = nullptr;
    static constexpr std::size_t PIECE = std::size_t(1) << 16;

    void maybe_flush() {
        if (sink && out.size() >= PIECE) {
            (*sink)(out);
            out.clear();
        }
    }

    const std::string& qname(Name n) {
        auto [q, fresh] = qnames.get(n);
        if (!fresh) return *q;
        std::string_view uri = n.uri();
        if (!uri.empty()) {
            const std::string& p = prefix_of->find(uri)->second;
            if (!p.empty()) {
                *q += p;
                *q += ':';
            }
        }
        *q += n.local();
        return *q;
    }

    void start_tag(const Element& e) {
        out += '<';
        out += qname(e.tag);
    }

    void attributes(const Element& e) {
        for (const Attr& a : e.attrs) {
            out += ' ';
            out += qname(a.first);
            out += "=\"";
            escape_attr(out, a.second);
            out += '"';
        }
    }

    void end_tag(const Element& e) {
        out += "</";
        out += qname(e.tag);
        out += '>';
    }

    void write(const Element& top, const std::vector<std::pair<std::string, std::string>>& decls) {
        start_tag(top);
        for (const auto& [p, u] : decls) {
            out += p.empty() ? " xmlns" : " xmlns:";
            out += p;
            out += "=\"";
            escape_attr(out, u);
            out += '"';
        }
        attributes(top);
        struct Frame {
            const Element* e;
            std::size_t next;
        };
        std::vector<Frame> stack;
        auto open = [&](const Element& e) {
            if (e.text.empty() && e.size() == 0) {
                out += " />";
                escape_text(out, e.tail.view());
                return false;
            }
            out += '>';
            escape_text(out, e.text.view());
            return true;
        };
        if (open(top)) stack.push_back({&top, 0});
        while (!stack.empty()) {
            maybe_flush();
            Frame& f = stack.back();
            if (f.next < f.e->size()) {
                const Element& c = *f.e->child(f.next++);
                start_tag(c);
                attributes(c);
                if (open(c)) stack.push_back({&c, 0});  // may invalidate f
            } else {
                const Element& e = *f.e;
                stack.pop_back();
                end_tag(e);
                escape_text(out, e.tail.view());
            }
        }
    }
};

UsedNames collect_uris(const Element& top) {
    UsedNames used;
    // Each name's namespace is noted the first time the name is met, as element or as
    // attribute name.
    NameCache<char> seen_tags, seen_attrs;
    visit(top, [&](const Element& el) {
        ++used.elements;
        used.bytes += 2 * el.tag.local().size() + el.text.size() + el.tail.size();
        used.attributes += el.attrs.size();
        if (seen_tags.get(el.tag).second) {
            std::string_view u = el.tag.uri();
            if (!u.empty())
                used.uris.push_back(u);
            else
                used.plain_element = true;
        }
        for (const Attr& a : el.attrs) {
            used.bytes += a.first.local().size() + a.second.size();
            if (!seen_attrs.get(a.first).second) continue;
            std::string_view au = a.first.uri();
            if (!au.empty()) {
                used.uris.push_back(au);
                used.attr_uris.push_back(au);
            }
        }
        return Visit::descend;
    });
    for (auto* v : {&used.uris, &used.attr_uris}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    return used;
}

// The prefix of every namespace used and the declarations the top element carries.
struct PrefixPlan {
    PrefixMap prefix_of;
    std::vector<std::pair<std::string, std::string>> decls;
};

PrefixPlan plan_prefixes(const UsedNames& names, const Element& elem, const Prefixes& prefixes) {
    const auto& reg = prefixes.entries();
    const NsInfo* info = elem.ns();
    PrefixPlan plan;
    std::map<std::string, std::string> uri_of;  // prefix -> uri, to keep prefixes unique
    auto take = [&](const std::string& uri, const std::string& prefix) {
        plan.prefix_of[uri] = prefix;
        uri_of[prefix] = uri;
    };
    auto free_prefix = [&](const std::string& p) { return uri_of.find(p) == uri_of.end(); };
    auto usable = [&](const std::string& p, const std::string& uri) {
        return free_prefix(p) && (!p.empty() || names.may_be_default(uri));
    };
    std::vector<std::string> unplaced;
    // The table's prefixes first, so that a source binding never steals w, wp, a or pic.
    for (std::string_view u : names.uris) {
        std::string uri(u);
        if (uri == XML_NS) {
            plan.prefix_of[uri] = "xml";
            continue;
        }
        auto it = std::find_if(reg.begin(), reg.end(), [&](const auto& p) { return p.second == uri; });
        if (it != reg.end() && usable(it->first, uri))
            take(uri, it->first);
        else
            unplaced.push_back(uri);
    }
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

    for (const auto& [uri, p] : plan.prefix_of)
        if (uri != XML_NS) plan.decls.emplace_back(p, uri);
    if (elem.parsed_root() && info) {
        // Keep every declaration of the source root: mc:Ignorable may name prefixes no element uses.
        for (const auto& [p, u] : info->root_decls) {
            if (u.empty() || p == "xml") continue;
            if (p.empty() && names.plain_element) continue;  // it would capture the plain elements
            auto it = uri_of.find(p);
            if (it != uri_of.end()) continue;  // the prefix is declared already (same or other namespace)
            uri_of[p] = u;
            plan.decls.emplace_back(p, u);
        }
    }
    std::sort(plan.decls.begin(), plan.decls.end());
    return plan;
}

}  // namespace

std::string serialize(const Element& elem, const Prefixes& prefixes) {
    std::string out;
    serialize_into(out, elem, prefixes);
    return out;
}

void serialize_into(std::string& out, const Element& elem, const Prefixes& prefixes) {
    const UsedNames names = collect_uris(elem);
    const PrefixPlan plan = plan_prefixes(names, elem, prefixes);
    // Room for the whole text at once: growing a text of megabytes step by step costs more
    // than writing it. Each name is counted with the longest prefix; escapes may still grow it.
    std::size_t longest = 3, decl_bytes = 0;  // at least "xml"
    for (const auto& [p, u] : plan.decls) {
        longest = std::max(longest, p.size());
        decl_bytes += p.size() + u.size() + 10;
    }
    const std::size_t per_name = longest + 1;
    Writer w;
    w.prefix_of = &plan.prefix_of;
    w.out = std::move(out);
    w.out.reserve(w.out.size() + names.bytes + decl_bytes + names.elements * (2 * per_name + 5) +
                  names.attributes * (per_name + 4) + 64);
    w.write(elem, plan.decls);
    out = std::move(w.out);
}

void serialize_to(const std::function<void(std::string_view)>& sink, const Element& elem, const Prefixes& prefixes) {
    const UsedNames names = collect_uris(elem);
    const PrefixPlan plan = plan_prefixes(names, elem, prefixes);
    Writer w;
    w.prefix_of = &plan.prefix_of;
    w.sink = &sink;
    w.out.reserve(Writer::PIECE + 4096);
    w.write(elem, plan.decls);
    if (!w.out.empty()) sink(w.out);
}

}  // namespace qorv::xml
