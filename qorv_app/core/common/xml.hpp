// A small XML element tree on Expat, shaped for OOXML parts.
//
// Names are in Clark notation ("{uri}local"). An element's `text` is the character data after
// its start tag up to its first child; its `tail` is the character data after its end tag up to
// the next sibling. Attributes keep their order.
//
// Storage: the elements of one parse, their names, attribute arrays, child arrays and texts
// live in one arena owned by the parsed tree; an element made on its own (make_unique) has a
// small arena of its own. Every element keeps its arena alive, so an element detached from its
// tree stays valid however long it is held, also inside another tree. An element keeps its
// address while the tree is reordered: stages compare and collect elements by identity.
//
// Names are interned per arena: two names of one parse are equal exactly when their handles
// are; names of different arenas are told apart by a stored hash before their text is compared.
//
// Const access gives const results: a const element hands out const children, parent and
// search results; the non-const overloads hand out mutable ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::xml {

class Element;

namespace detail {
struct Arena;
struct NameRec {
    std::string clark;
    std::size_t hash = 0;
    std::size_t sep = 0;  // index of the closing brace, or npos for a name in no namespace
};
const NameRec* empty_name_rec() noexcept;
}  // namespace detail

// An interned element or attribute name in Clark notation. Cheap to copy; valid as long as an
// element of the arena it came from lives.
class Name {
public:
    Name() noexcept : r_(detail::empty_name_rec()) {}

    const std::string& str() const noexcept { return r_->clark; }
    std::string_view view() const noexcept { return r_->clark; }
    operator const std::string&() const noexcept { return r_->clark; }
    operator std::string_view() const noexcept { return r_->clark; }
    // Namespace and local part ("" and the whole name for a name in no namespace).
    std::string_view uri() const noexcept {
        if (r_->sep == std::string::npos) return {};
        return std::string_view(r_->clark).substr(1, r_->sep - 1);
    }
    std::string_view local() const noexcept {
        if (r_->sep == std::string::npos) return r_->clark;
        return std::string_view(r_->clark).substr(r_->sep + 1);
    }
    bool empty() const noexcept { return r_->clark.empty(); }
    std::size_t size() const noexcept { return r_->clark.size(); }
    const char* c_str() const noexcept { return r_->clark.c_str(); }
    // Identity of the interned entry: equal for equal names of one arena.
    const void* handle() const noexcept { return r_; }
    // Hash of the text, the same for equal names of any arena.
    std::size_t hash() const noexcept { return r_->hash; }

    friend bool operator==(Name a, Name b) noexcept {
        return a.r_ == b.r_ || (a.r_->hash == b.r_->hash && a.r_->clark == b.r_->clark);
    }
    // Names of one namespace share a long prefix and differ at the end: the last byte rules
    // most of them out before the whole text is compared.
    friend bool operator==(Name a, std::string_view b) noexcept {
        const std::string& s = a.r_->clark;
        if (s.size() != b.size()) return false;
        if (b.empty()) return true;
        return s.back() == b.back() && std::string_view(s) == b;
    }
    friend bool operator<(Name a, Name b) noexcept { return a.view() < b.view(); }

private:
    friend struct detail::Arena;
    explicit Name(const detail::NameRec* r) noexcept : r_(r) {}
    const detail::NameRec* r_;
};

std::ostream& operator<<(std::ostream& os, Name n);
inline std::string operator+(const std::string& a, Name b) { return a + b.str(); }
inline std::string operator+(const char* a, Name b) { return a + b.str(); }
inline std::string operator+(Name a, std::string_view b) { return a.str() + std::string(b); }
inline std::string operator+(Name a, const char* b) { return a.str() + b; }

// Character data of an element (its text or tail, or an attribute value). Parsed text stays in
// the arena; text that is assigned gets a buffer of its own.
class Text {
public:
    Text() noexcept = default;
    explicit Text(std::string_view s) { assign(s); }
    Text(const Text& o) { assign(o.view()); }
    Text(Text&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) { o.reset_empty(); }
    ~Text() { release(); }

    Text& operator=(const Text& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    Text& operator=(Text&& o) noexcept;
    Text& operator=(std::string_view s) { return assign(s); }
    Text& operator=(const std::string& s) { return assign(s); }
    Text& operator=(const char* s) { return assign(s); }
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(const std::string& s) { return append(s); }
    Text& operator+=(const char* s) { return append(s); }
    Text& operator+=(char c) { return append(std::string_view(&c, 1)); }
    Text& operator+=(const Text& t) { return append(t.view()); }

    std::string_view view() const noexcept { return {p_, n_}; }
    std::string str() const { return std::string(p_, n_); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }
    const char* data() const noexcept { return p_; }
    std::size_t size() const noexcept { return n_; }
    std::size_t length() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    char front() const noexcept { return p_[0]; }
    char back() const noexcept { return p_[n_ - 1]; }
    void clear() noexcept {
        release();
        reset_empty();
    }
    std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept { return view().find(s, pos); }
    std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
        return std::string(view().substr(pos, n));
    }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }

private:
    friend struct detail::Arena;
    friend class Element;
    Text& assign(std::string_view s);
    Text& append(std::string_view s);
    void release() noexcept {
        if (cap_) delete[] const_cast<char*>(p_);
    }
    void reset_empty() noexcept {
        p_ = "";
        n_ = 0;
        cap_ = 0;
    }
    // Text that lives in an arena: not owned.
    void borrow(const char* p, std::size_t n) noexcept {
        release();
        p_ = p;
        n_ = static_cast<std::uint32_t>(n);
        cap_ = 0;
    }

    const char* p_ = "";
    std::uint32_t n_ = 0;
    std::uint32_t cap_ = 0;  // > 0: p_ is an owned buffer of that size
};

std::ostream& operator<<(std::ostream& os, const Text& t);
inline std::string operator+(const std::string& a, const Text& b) { return a + std::string(b.view()); }
inline std::string operator+(std::string&& a, const Text& b) { return std::move(a.append(b.view())); }
inline std::string operator+(const char* a, const Text& b) { return a + b.str(); }
inline std::string operator+(const Text& a, std::string_view b) { return a.str() + std::string(b); }
inline std::string operator+(const Text& a, const char* b) { return a.str() + b; }

// One attribute: its name and value. (Values are mostly short enough to live inside the
// string itself.)
struct Attr {
    Name first;
    std::string second;
};
bool operator==(const Attr& a, const std::pair<std::string, std::string>& b);
std::ostream& operator<<(std::ostream& os, const Attr& a);

// The attributes of an element, in document order. Read through iteration or indexing;
// change through Element::set / erase_attr, or replace all at once by assignment.
class Attrs {
public:
    using value_type = Attr;
    using const_iterator = const Attr*;
    using iterator = const Attr*;

    Attrs(const Attrs&) = delete;

    const Attr* begin() const noexcept { return p_; }
    const Attr* end() const noexcept { return p_ + n_; }
    std::size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    const Attr& operator[](std::size_t i) const noexcept { return p_[i]; }

    Attrs& operator=(const Attrs& o);
    Attrs& operator=(const std::vector<std::pair<std::string, std::string>>& v);

    friend bool operator==(const Attrs& a, const Attrs& b);
    friend bool operator==(const Attrs& a, const std::vector<std::pair<std::string, std::string>>& b);

private:
    friend class Element;
    friend struct detail::Arena;
    explicit Attrs(detail::Arena* a) noexcept : arena_(a) {}
    ~Attrs() = default;  // the contents go with the element (see ~Element)
    void destroy_all() noexcept;
    void reserve(std::size_t n);
    Attr* find(std::string_view name) noexcept;

    Attr* p_ = nullptr;
    std::uint32_t n_ = 0;
    std::uint32_t cap_ = 0;
    detail::Arena* arena_;
};
std::ostream& operator<<(std::ostream& os, const Attrs& a);

// The children of an element as a random-access range of element pointers (T = Element or
// const Element). Each item also answers get(), as an owning pointer would.
template <class T>
class ChildRange {
public:
    class Ref {
    public:
        explicit Ref(T* p) noexcept : p_(p) {}
        T* get() const noexcept { return p_; }
        T* operator->() const noexcept { return p_; }
        T& operator*() const noexcept { return *p_; }
        operator T*() const noexcept { return p_; }

    private:
        T* p_;
    };
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Ref;
        using difference_type = std::ptrdiff_t;
        using reference = Ref;
        using pointer = void;
        iterator() noexcept = default;
        explicit iterator(Element* const* p) noexcept : p_(p) {}
        Ref operator*() const noexcept { return Ref(*p_); }
        Ref operator[](difference_type n) const noexcept { return Ref(p_[n]); }
        iterator& operator++() noexcept { ++p_; return *this; }
        iterator operator++(int) noexcept { auto t = *this; ++p_; return t; }
        iterator& operator--() noexcept { --p_; return *this; }
        iterator operator--(int) noexcept { auto t = *this; --p_; return t; }
        iterator& operator+=(difference_type n) noexcept { p_ += n; return *this; }
        iterator& operator-=(difference_type n) noexcept { p_ -= n; return *this; }
        friend iterator operator+(iterator a, difference_type n) noexcept { return iterator(a.p_ + n); }
        friend iterator operator+(difference_type n, iterator a) noexcept { return iterator(a.p_ + n); }
        friend iterator operator-(iterator a, difference_type n) noexcept { return iterator(a.p_ - n); }
        friend difference_type operator-(iterator a, iterator b) noexcept { return a.p_ - b.p_; }
        friend bool operator==(iterator a, iterator b) noexcept { return a.p_ == b.p_; }
        friend auto operator<=>(iterator a, iterator b) noexcept { return a.p_ <=> b.p_; }

    private:
        Element* const* p_ = nullptr;
    };
    using reverse_iterator = std::reverse_iterator<iterator>;

    ChildRange(Element* const* p, std::size_t n) noexcept : p_(p), n_(n) {}
    iterator begin() const noexcept { return iterator(p_); }
    iterator end() const noexcept { return iterator(p_ + n_); }
    reverse_iterator rbegin() const noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() const noexcept { return reverse_iterator(begin()); }
    std::size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    T* operator[](std::size_t i) const noexcept { return p_[i]; }
    T* front() const noexcept { return p_[0]; }
    T* back() const noexcept { return p_[n_ - 1]; }

private:
    Element* const* p_;
    std::size_t n_;
};

// Namespace declarations of the text a tree was parsed from.
struct NsInfo {
    // Declarations of the root element, in document order (prefix "" = default namespace).
    std::vector<std::pair<std::string, std::string>> root_decls;
    // Every (prefix, uri) declaration of the text, in document order.
    std::vector<std::pair<std::string, std::string>> all_decls;
};

class Element {
public:
    // An element on its own, to be added to a tree (or serialised alone).
    explicit Element(std::string_view tag);
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element();
    // Elements of an arena go back to it; others to the heap. Either way the subtree goes too.
    static void operator delete(Element* e, std::destroying_delete_t) noexcept;

    const Name tag;

private:
    // The links sit beside the tag: a walk over the tree reads only these first 32 bytes of
    // each element, one cache line (elements of an arena are placed on 32-byte bounds).
    Element** kids_ = nullptr;
    std::uint32_t nkids_ = 0;
    std::uint32_t capkids_ = 0;
    Element* parent_ = nullptr;

public:
    Attrs attrs;
    Text text;
    Text tail;

    // Attributes.
    const std::string* get(std::string_view name) const noexcept;
    std::string get_or(std::string_view name, std::string_view fallback = "") const;
    bool has(std::string_view name) const noexcept { return get(name) != nullptr; }
    // Setting an existing attribute keeps its place; a new one is appended.
    void set(std::string_view name, std::string_view value);
    void erase_attr(std::string_view name) noexcept;

    // Children.
    std::size_t size() const noexcept { return nkids_; }
    const Element* child(std::size_t i) const noexcept { return kids_[i]; }
    Element* child(std::size_t i) noexcept { return kids_[i]; }
    ChildRange<const Element> children() const noexcept { return {kids_, nkids_}; }
    ChildRange<Element> children() noexcept { return {kids_, nkids_}; }
    const Element* parent() const noexcept { return parent_; }
    Element* parent() noexcept { return parent_; }
    // First direct child with this tag, or nullptr.
    const Element* find(std::string_view tag) const noexcept;
    Element* find(std::string_view tag) noexcept;
    // Direct children with this tag.
    std::vector<const Element*> findall(std::string_view tag) const;
    std::vector<Element*> findall(std::string_view tag);
    // Index of a direct child, or npos.
    std::size_t index_of(const Element* child) const noexcept;
    // Adds a child at the end; returns it. The child must not belong to a tree.
    Element* append(std::unique_ptr<Element> child);
    // A new element with this tag as the last child (made in this element's arena).
    Element* append(std::string_view tag);
    // A new element on its own, made in this element's arena: for adding to this tree, cheaper
    // than one with an arena of its own.
    std::unique_ptr<Element> make(std::string_view tag);
    // Adds a child before position `index`; an index past the end appends.
    Element* insert(std::size_t index, std::unique_ptr<Element> child);
    // Detach a direct child; returns ownership (nullptr when it is not a child).
    std::unique_ptr<Element> remove(Element* child);

    // Pre-order walk of this element and its descendants (iterative: deep trees are safe).
    // The callback may not change the tree's structure.
    void walk(const std::function<void(Element&)>& fn);
    void walk(const std::function<void(const Element&)>& fn) const;
    // Pre-order list of this element and descendants with this tag ("" = every element).
    std::vector<Element*> iter(std::string_view tag = "");
    std::vector<const Element*> iter(std::string_view tag = "") const;
    // First descendant (or self) in pre-order with this tag.
    Element* find_deep(std::string_view tag);
    const Element* find_deep(std::string_view tag) const;
    // Concatenated text of all elements with this tag below (and including) this element.
    std::string itertext_of(std::string_view tag) const;

    // Namespace declarations of the parsed text this element comes from (nullptr for an
    // element made on its own).
    const NsInfo* ns() const noexcept;
    // True for the root element of a parsed part.
    bool parsed_root() const noexcept { return parsed_root_; }

private:
    friend struct detail::Arena;
    struct InArena {};
    Element(InArena, detail::Arena* a, Name tag) noexcept;
    Element(detail::Arena* a, std::string_view tag);
    detail::Arena* arena() const noexcept { return attrs.arena_; }
    void reserve_children(std::size_t n);
    static void destroy(Element* e) noexcept;

    bool in_arena_ = false;    // allocated in its arena (else on the heap)
    bool parsed_ = false;      // made by the parser
    bool parsed_root_ = false;
};

// What a visitor of `visit` asks for after seeing an element.
enum class Visit { descend, skip, stop };

// Pre-order walk of `top` and its descendants without recursion (deep trees are safe); `f`
// returns a Visit: go below this element, pass over what lies below it, or end the walk.
// True when the walk was ended. The first entries of the stack live in the frame, so a walk
// over a paragraph allocates nothing. `f` may not change the structure of the tree.
template <class E, class F>
bool visit(E& top, F&& f) {
    constexpr std::size_t INLINE = 48;
    E* near[INLINE];
    std::size_t n = 0;
    std::vector<E*> far;  // used only when the inline entries are full
    auto push = [&](E* e) {
        if (n < INLINE && far.empty())
            near[n++] = e;
        else
            far.push_back(e);
    };
    push(&top);
    while (n > 0 || !far.empty()) {
        E* e;
        if (!far.empty()) {
            e = far.back();
            far.pop_back();
        } else {
            e = near[--n];
        }
        const Visit v = f(*e);
        if (v == Visit::stop) return true;
        if (v == Visit::skip) continue;
        for (std::size_t i = e->size(); i-- > 0;) push(e->child(i));
    }
    return false;
}

// Parser limits: no DTD is accepted, and nesting deeper than this is a ParseError.
constexpr int MAX_DEPTH = 1000;

// Parse UTF-8 XML text. Throws qorv::DecodeError for invalid UTF-8 and qorv::ParseError for
// text that is not well-formed, carries a DTD, or nests deeper than MAX_DEPTH.
std::unique_ptr<Element> parse(std::string_view utf8);

// Parse UTF-8 XML text handed over in pieces, so that the whole text is never held at once.
class Parser {
public:
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    // Throws ParseError at the first fault; a text that is not UTF-8 may show as a token
    // fault here: parse() of the whole text tells the two apart.
    void feed(std::string_view piece);
    // The root of the whole text; the parser is spent afterwards.
    std::unique_ptr<Element> finish();

    struct State;

private:
    friend std::unique_ptr<Element> parse(std::string_view utf8);
    std::unique_ptr<State> st_;
};

// Output prefixes for serialisation: one prefix per namespace and one namespace per prefix
// ("" = default namespace). A value: tables are built once and passed where they are used.
class Prefixes {
public:
    Prefixes() = default;
    // Later entries replace earlier ones of the same prefix or namespace.
    Prefixes(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
    // A copy with `prefix` bound to `uri`; entries of the same prefix or namespace give way.
    Prefixes with(std::string_view prefix, std::string_view uri) const;
    // The prefix of a namespace, or nullptr.
    const std::string* prefix_of(std::string_view uri) const noexcept;
    const std::vector<std::pair<std::string, std::string>>& entries() const noexcept { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // (prefix, uri)
};

// Serialise an element (no XML declaration). All namespace declarations go on `elem`; the
// namespaces of `prefixes` get their prefix, the others the prefix of their source declaration
// or a generated one; when `elem` is the root of a parsed part, every declaration of the
// source root is kept.
std::string serialize(const Element& elem, const Prefixes& prefixes = Prefixes());
// The same, appended to `out`.
void serialize_into(std::string& out, const Element& elem, const Prefixes& prefixes = Prefixes());
// The same text handed to `sink` in pieces of some kilobytes, so that it is never held whole.
void serialize_to(const std::function<void(std::string_view)>& sink, const Element& elem,
                  const Prefixes& prefixes = Prefixes());

// Split "{uri}local" into (uri, local); a plain name gives ("", name).
std::pair<std::string_view, std::string_view> split_name(std::string_view clark);

}  // namespace qorv::xml
