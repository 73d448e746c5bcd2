// A streaming XML reader for documents from outside: expat, set up so that a
// hostile document can neither declare entities nor make us fetch anything.
// Plain C++; the readers of program output build on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessam::xml {

// One attribute of a start tag; the views live for the callback only.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// What the reader reports. Names are spelled as ElementTree does: "{uri}local"
// in a namespace, else the bare name. One run of text may come in several
// calls.
class StreamParser;
class Handler {
public:
    virtual ~Handler() = default;
    virtual void start_element(std::string_view name, std::span<const Attribute> attributes) = 0;
    virtual void end_element(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;

protected:
    // From inside a callback: stop reading, pause after this event, or fail
    // with our message (see StreamParser).
    void stop();
    void suspend();
    void fail(std::string message);

private:
    friend class StreamParser;
    StreamParser* parser_ = nullptr;
};

// Why a document was not read, worded and placed as the interpreter's XML
// parser says it ("no element found: line 1, column 0"). With expat's error
// number, 0 for our own refusals.
struct ParseError {
    std::string message;
    int code = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

class StreamParser {
public:
    // An `encoding` ("UTF-8", "UTF-16", "ISO-8859-1", "US-ASCII") overrides
    // what the document declares: UTF-8 of a str is read as the interpreter
    // reads the str.
    explicit StreamParser(Handler& handler, const char* encoding = nullptr);
    ~StreamParser();
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;

    // The same before the first piece; false, and nothing changed, after.
    bool set_encoding(const char* encoding);

    // More one-byte encodings. For the declared (or requested) name, `table`
    // fills in each byte's code point (-1: no character) and returns true, or
    // returns false: ParseError "unknown encoding". What it throws comes out of
    // feed(). Set before the first piece.
    using ByteTable = std::array<int, 256>;
    void read_other_encodings(std::function<bool(std::string_view name, ByteTable& table)> table);

    enum class Status { more, stopped, finished, failed, suspended };

    // Reads the next piece; `last` marks the final one, which may be empty.
    // Returns `stopped`, `suspended`, `failed` (see error()), `finished` after
    // the last piece, else `more`. Not while suspended. A handler's exception
    // stops the parse and comes out as thrown. A piece shorter than the token
    // expat holds is copied and read with later ones, so long tokens cost
    // linear time.
    Status feed(std::string_view bytes, bool last);

    // From inside a callback: give up the rest; feed() returns `stopped`.
    void stop();

    // From inside a callback: pause after this event; feed() returns
    // `suspended`. The piece's rest is copied, so the caller may drop its
    // bytes. resume() goes on and returns as feed() does; feed the next piece
    // only after `more`.
    void suspend();
    Status resume();
    bool suspended() const noexcept;

    // From inside a callback: the handler's own failure; feed() returns `failed`.
    void fail(std::string message);

    const ParseError& error() const noexcept { return error_; }

private:
    // The status of an expat call just made (a suspension or error noted).
    Status settle(int result);
    // Gives bytes to expat now, in as many calls as its int lengths need.
    Status hand_over(std::string_view bytes, bool last);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    ParseError error_;
    friend struct Impl;
};

// A captured element, the plain C++ form of an ElementTree element: tag,
// attributes in document order, text before the first child, and the text
// after its own end tag within its parent (the tail). A tree nests as deep as
// its document: it is taken apart level by level, not by destructors that
// recurse through it.
struct Element {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::string tail;
    bool has_text = false;
    bool has_tail = false;
    std::vector<Element> children;

    Element() = default;
    Element(Element&&) noexcept = default;
    Element& operator=(Element&& other) noexcept;
    ~Element();
};

// The local part of a name: after the last "}", or the whole name.
std::string_view local_name(std::string_view name) noexcept;


// The value of the named attribute of a start tag, or null.
const std::string_view* find_attribute(std::span<const Attribute> attributes, std::string_view name) noexcept;

// Collects whole subtrees from the events of a StreamParser: between begin()
// at an element's start and the matching end, every event goes into a new
// Element. A handler that wants some elements whole forwards its events here.
// A tree nests as deep as the document does: whatever works on one (the
// conversions, destruction) walks it with a stack of its own, never the C
// stack, and memory stays linear in what is kept.
class TreeBuilder {
public:
    // Starts a new tree at this start tag.
    void begin(std::string_view name, std::span<const Attribute> attributes);
    // Forward the events while building(); the end of the tree's own root
    // makes done() true.
    void start_element(std::string_view name, std::span<const Attribute> attributes);
    void end_element();
    void characters(std::string_view text);

    bool building() const noexcept { return !open_.empty(); }
    bool done() const noexcept { return done_; }
    // The finished tree; the builder is empty again afterwards.
    Element take();
    // Drops what was collected.
    void clear();

private:
    Element root_;
    std::vector<Element*> open_;
    bool done_ = false;
};


namespace detail {
// A growing array of plain values in one realloc()ed block. A large block grows
// in place (pages remapped), so old and new never coexist as in a vector's
// growth.
template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~GrowingArray() { std::free(data_); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T& operator[](std::size_t at) noexcept { return data_[at]; }
    const T& operator[](std::size_t at) const noexcept { return data_[at]; }
    void clear() noexcept { size_ = 0; }  // the block is kept for what comes next
    void shrink(std::size_t size) noexcept { size_ = size < size_ ? size : size_; }
    void push_back(const T& value) {
        reserve(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t count) {
        reserve(size_ + count);
        if (count) std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }

private:
    void reserve(std::size_t wanted) {
        if (wanted <= capacity_) return;
        std::size_t capacity = capacity_ ? capacity_ : 1024 / sizeof(T);
        while (capacity < wanted) capacity *= 2;
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};
}  // namespace detail

// A captured subtree in compact form: nodes in document order, a few numbers
// each; tags and attribute names as small numbers; all text in one pool. A
// subtree is the nodes up to its `end`, so walks are loops. A fifth of an
// `Element`'s memory or less.
class CompactTree {
public:
    using Node = std::uint32_t;
    using Tag = std::uint32_t;
    static constexpr std::uint32_t none = 0xffffffffu;

    bool empty() const noexcept { return nodes_.empty(); }
    std::size_t size() const noexcept { return nodes_.size(); }
    // The first node, the root: 0, or `none` in an empty tree.
    Node root() const noexcept { return nodes_.empty() ? none : 0; }

    // The node after the element's last descendant: descendants are (node,
    // end(node)).
    Node end(Node node) const noexcept { return nodes_[node].end; }
    bool has_children(Node node) const noexcept { return nodes_[node].end > node + 1; }
    // The children of an element, in order: `for (Node child : tree.children(node))`.
    class Children;
    Children children(Node node) const noexcept;

    Tag tag_of(Node node) const noexcept { return nodes_[node].tag & tag_mask; }
    std::string_view tag(Node node) const noexcept { return piece(tags_[tag_of(node)]); }
    // A tag's number in this tree, or `none` if unused. Look up once, then
    // compare numbers.
    Tag find_tag(std::string_view name) const noexcept;

    // The text before the first child and the tail; has_text() and has_tail()
    // tell an empty text from none.
    bool has_text(Node node) const noexcept { return nodes_[node].text != none; }
    std::string_view text(Node node) const noexcept { return piece(nodes_[node].text); }
    bool has_tail(Node node) const noexcept { return nodes_[node].tail != none; }
    std::string_view tail(Node node) const noexcept { return piece(nodes_[node].tail); }

    // The attributes of an element in document order, as `visit(Attribute)`.
    template <class Visit>
    void each_attribute(Node node, Visit&& visit) const;

    // All text inside an element, as itertext() gives it: its text, then each
    // descendant's text and tail. `visit(piece)` returns false to stop; the
    // walk then returns false.
    template <class Visit>
    bool each_text(Node node, Visit&& visit) const;

    // A tree of the element's own subtree alone (its tail included).
    CompactTree subtree(Node node) const;
    // A tree of the root element emptied: its tag and tail, nothing else.
    CompactTree emptied() const;

private:
    friend class CompactBuilder;
    static constexpr std::uint32_t tag_mask = 0x7fffffffu, has_attributes = 0x80000000u;
    struct Record {
        std::uint32_t tag;  // its number, and whether attributes follow in attributes_
        Node end;
        std::uint32_t text, tail;  // places in the pool, or none
    };
    struct AttributeRecord {
        Node owner;
        Tag name;
        std::uint32_t value;
    };
    std::string_view piece(std::uint32_t at) const noexcept;
    std::uint32_t store(std::string_view text);  // a piece in the pool: its length, then its bytes
    Tag intern(std::string_view name);
    void clear() noexcept;

    detail::GrowingArray<Record> nodes_;
    std::vector<AttributeRecord> attributes_;  // in document order of their owners
    detail::GrowingArray<char> pool_;
    std::vector<std::uint32_t> tags_;          // tag number -> its name in the pool
    std::vector<Tag> tag_slots_;               // hash table of tag numbers (+1, 0 free), a power of two in size
};

class CompactTree::Children {
public:
    class iterator {
    public:
        Node operator*() const noexcept { return at_; }
        iterator& operator++() noexcept {
            at_ = tree_->end(at_);
            return *this;
        }
        bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }

    private:
        friend class Children;
        iterator(const CompactTree* tree, Node at) : tree_(tree), at_(at) {}
        const CompactTree* tree_;
        Node at_;
    };
    iterator begin() const noexcept { return {tree_, node_ + 1}; }
    iterator end() const noexcept { return {tree_, tree_->end(node_)}; }

private:
    friend class CompactTree;
    Children(const CompactTree* tree, Node node) : tree_(tree), node_(node) {}
    const CompactTree* tree_;
    Node node_;
};

inline CompactTree::Children CompactTree::children(Node node) const noexcept { return {this, node}; }

template <class Visit>
void CompactTree::each_attribute(Node node, Visit&& visit) const {
    if (!(nodes_[node].tag & has_attributes)) return;
    auto at = std::lower_bound(attributes_.begin(), attributes_.end(), node,
                               [](const AttributeRecord& record, Node owner) { return record.owner < owner; });
    for (; at != attributes_.end() && at->owner == node; ++at) visit(Attribute{piece(tags_[at->name]), piece(at->value)});
}

template <class Visit>
bool CompactTree::each_text(Node node, Visit&& visit) const {
    if (!visit(text(node))) return false;
    // The open elements below `node`, whose tails come once their subtrees are read.
    std::vector<Node> open;
    for (Node inside = node + 1; inside < end(node); ++inside) {
        for (; !open.empty() && end(open.back()) <= inside; open.pop_back())
            if (!visit(tail(open.back()))) return false;
        if (!visit(text(inside))) return false;
        open.push_back(inside);
    }
    for (; !open.empty(); open.pop_back())
        if (!visit(tail(open.back()))) return false;
    return true;
}

// Builds CompactTrees from a handler's events, as TreeBuilder builds Elements
// (the same calls, any depth). A tree holds at most 4 GiB of text and 2^31
// distinct names: beyond, the builder throws std::length_error.
class CompactBuilder {
public:
    void begin(std::string_view name, std::span<const Attribute> attributes);
    void start_element(std::string_view name, std::span<const Attribute> attributes);
    void end_element();
    // Text after the root's end tag, until take(), is the root's tail.
    void characters(std::string_view text);

    bool building() const noexcept { return !open_.empty(); }
    bool done() const noexcept { return done_; }
    // The finished tree; the builder is empty again afterwards.
    CompactTree take();
    void clear();

    // While building(), after end_element(): the element just closed as a tree
    // of its own. The tree being built keeps it emptied, awaiting its tail.
    CompactTree split_last();
    // Takes a spent tree's storage back, so a reader that hands out one tree at
    // a time allocates for the largest only. The tree is left emptied.
    void recycle(CompactTree& spent);

private:
    using Node = CompactTree::Node;
    void add(std::string_view name, std::span<const Attribute> attributes);
    void flush();  // the text read since the last event, into the node it belongs to

    CompactTree tree_;
    std::vector<Node> open_;
    Node last_closed_ = CompactTree::none;
    // Where the text being read goes: the text or the tail of this node.
    Node piece_owner_ = CompactTree::none;
    bool piece_is_tail_ = false;
    std::string piece_;
    bool piece_read_ = false;  // even an empty text counts, as an app's tree may hold one
    bool done_ = false;
};

}  // namespace tessam::xml
