// The streaming XML reader over expat, and the builder of captured subtrees.
#include "support/xml_stream.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace tessam::xml {

namespace {
// expat reports a namespaced name as "uri" SEPARATOR "local".
constexpr char namespace_separator = '}';
}  // namespace

struct StreamParser::Impl {
    StreamParser& owner;
    Handler& handler;
    XML_Parser parser;
    std::string name;                       // buffers of the names being reported
    std::vector<std::string> attribute_names;
    std::vector<Attribute> attributes;
    bool stopped = false;
    bool failed = false;
    bool suspended = false;
    bool begun = false;                     // whether a piece was handed to expat
    // What a suspended feed() has not handed to expat yet (only an oversized
    // piece leaves any), and whether it is the end.
    std::string pending;
    bool last = false;
    // expat rereads an unfinished token (a long value or name) from its start
    // with every new piece; fixed-size pieces would make that quadratic. So
    // while it holds one, the following bytes wait here until they are as many
    // as it holds. Each rescan is paid for by as many new bytes, and time stays
    // linear. Memory stays a small multiple of the longest token.
    std::string deferred;
    std::uint64_t handed = 0;      // bytes handed to expat so far
    std::uint64_t unfinished = 0;  // of them, those expat holds after its last complete token
    std::exception_ptr thrown;              // what a handler threw, given back by feed()
    std::function<bool(std::string_view, ByteTable&)> other_encodings;

    Impl(StreamParser& owner, Handler& handler, const char* encoding)
        : owner(owner), handler(handler), parser(XML_ParserCreateNS(encoding, namespace_separator)) {}
    ~Impl() {
        if (parser) XML_ParserFree(parser);
    }

    static Impl& of(void* data) { return *static_cast<Impl*>(data); }

    // The name as ElementTree spells it: as expat gives it outside a namespace,
    // else written into `buffer`.
    static std::string_view spelled(const XML_Char* raw, std::string& buffer) {
        std::string_view text(raw);
        if (text.find(namespace_separator) == std::string_view::npos) return text;
        buffer.assign(1, '{');
        buffer += text;
        return buffer;
    }

    void refuse(const char* what) {
        failed = true;
        owner.error_.message = what;
        owner.error_.code = 0;
        owner.error_.line = XML_GetCurrentLineNumber(parser);
        owner.error_.column = XML_GetCurrentColumnNumber(parser);
        XML_StopParser(parser, XML_FALSE);
    }

    // No exception may cross expat's C frames: the handler's is kept, the parse
    // stopped, and feed() rethrows it.
    template <class Callback>
    void guarded(Callback&& callback) noexcept {
        if (stopped || failed) return;
        try {
            callback();
        } catch (...) {
            thrown = std::current_exception();
            failed = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    static void on_start(void* data, const XML_Char* raw, const XML_Char** attrs) {
        Impl& self = of(data);
        self.guarded([&] {
            std::string_view name = spelled(raw, self.name);
            std::size_t count = 0;
            while (attrs[2 * count]) ++count;
            if (self.attribute_names.size() < count) self.attribute_names.resize(count);
            self.attributes.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                self.attributes[i] = {spelled(attrs[2 * i], self.attribute_names[i]), attrs[2 * i + 1]};
            self.handler.start_element(name, self.attributes);
        });
    }
    static void on_end(void* data, const XML_Char* raw) {
        Impl& self = of(data);
        self.guarded([&] { self.handler.end_element(spelled(raw, self.name)); });
    }
    static void on_characters(void* data, const XML_Char* text, int length) {
        Impl& self = of(data);
        self.guarded([&] { self.handler.characters(std::string_view(text, static_cast<std::size_t>(length))); });
    }
    // Entities blow small documents up or reach for other files: a document
    // that declares one is refused.
    static void on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                      const XML_Char*, const XML_Char*, const XML_Char*) {
        Impl& self = of(data);
        self.guarded([&] { self.refuse("entity declarations are not allowed"); });
    }
    // An entity declared in an external subset is never resolved.
    static int on_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        return XML_STATUS_ERROR;
    }
    // An encoding expat does not know: read through the reader's table if it
    // has one, else "unknown encoding".
    static int on_unknown_encoding(void* data, const XML_Char* name, XML_Encoding* info) {
        Impl& self = of(data);
        if (!self.other_encodings) return XML_STATUS_ERROR;
        ByteTable table;
        table.fill(-1);
        try {
            if (!self.other_encodings(name, table)) return XML_STATUS_ERROR;
        } catch (...) {
            self.thrown = std::current_exception();
            self.failed = true;
            return XML_STATUS_ERROR;
        }
        std::copy(table.begin(), table.end(), info->map);
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }
};

StreamParser::StreamParser(Handler& handler, const char* encoding)
    : impl_(std::make_unique<Impl>(*this, handler, encoding)) {
    XML_Parser p = impl_->parser;
    if (!p) throw std::bad_alloc();
    handler.parser_ = this;
    XML_SetUserData(p, impl_.get());
    XML_SetElementHandler(p, &Impl::on_start, &Impl::on_end);
    XML_SetCharacterDataHandler(p, &Impl::on_characters);
    XML_SetEntityDeclHandler(p, &Impl::on_entity_declaration);
    XML_SetExternalEntityRefHandler(p, &Impl::on_external_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(p, &Impl::on_unknown_encoding, impl_.get());
}

bool StreamParser::set_encoding(const char* encoding) {
    Impl& self = *impl_;
    return self.parser && !self.begun && XML_SetEncoding(self.parser, encoding) == XML_STATUS_OK;
}

void StreamParser::read_other_encodings(std::function<bool(std::string_view name, ByteTable& table)> table) {
    impl_->other_encodings = std::move(table);
}

StreamParser::~StreamParser() = default;

StreamParser::Status StreamParser::feed(std::string_view bytes, bool last) {
    Impl& self = *impl_;
    if (self.failed) return Status::failed;
    if (self.stopped) return Status::stopped;
    if (self.suspended) throw std::logic_error("feed() on a suspended parser: resume() it first");
    self.last = last;
    self.begun = true;
    if (!last && self.deferred.size() + bytes.size() < self.unfinished) {
        self.deferred.append(bytes);
        return Status::more;
    }
    if (!self.deferred.empty()) {
        self.deferred.append(bytes);
        bytes = self.deferred;
    }
    Status status = hand_over(bytes, last);
    self.deferred.clear();
    return status;
}

StreamParser::Status StreamParser::hand_over(std::string_view bytes, bool last) {
    Impl& self = *impl_;
    // expat takes an int length, plus what it holds of the last piece: pieces
    // above half the int range go in several calls.
    do {
        std::size_t piece = bytes.size() > INT_MAX / 2 ? INT_MAX / 2 : bytes.size();
        bool final_piece = last && piece == bytes.size();
        self.handed += piece;
        XML_Status status = XML_Parse(self.parser, bytes.data(), static_cast<int>(piece), final_piece);
        bytes.remove_prefix(piece);
        if (Status settled = settle(status); settled != Status::more) {
            if (settled == Status::suspended) self.pending.assign(bytes);
            return settled;
        }
    } while (!bytes.empty());
    return last ? Status::finished : Status::more;
}

StreamParser::Status StreamParser::resume() {
    Impl& self = *impl_;
    if (!self.suspended) throw std::logic_error("resume() on a parser that is not suspended");
    self.suspended = false;
    if (Status settled = settle(XML_ResumeParser(self.parser)); settled != Status::more) return settled;
    // The call that was suspended had the final piece when nothing is pending.
    std::string pending = std::move(self.pending);
    self.pending.clear();
    if (!pending.empty()) return feed(pending, self.last);
    return self.last ? Status::finished : Status::more;
}

bool StreamParser::suspended() const noexcept { return impl_->suspended; }

StreamParser::Status StreamParser::settle(int result) {
    Impl& self = *impl_;
    if (self.thrown) std::rethrow_exception(std::exchange(self.thrown, nullptr));
    if (self.failed) return Status::failed;
    if (self.stopped) return Status::stopped;
    if (result == XML_STATUS_SUSPENDED) {
        self.suspended = true;
        return Status::suspended;
    }
    if (result != XML_STATUS_OK) {
        XML_Error code = XML_GetErrorCode(self.parser);
        self.failed = true;
        // Out of memory is no fault of the document.
        if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
        error_.code = static_cast<int>(code);
        error_.line = XML_GetCurrentLineNumber(self.parser);
        error_.column = XML_GetCurrentColumnNumber(self.parser);
        error_.message = std::string(XML_ErrorString(code)) + ": line " + std::to_string(error_.line) +
                         ", column " + std::to_string(error_.column);
        return Status::failed;
    }
    // After a return expat stands at the start of what it could not finish;
    // what was handed beyond that waits for more bytes.
    const XML_Index at = XML_GetCurrentByteIndex(self.parser);
    self.unfinished = at >= 0 && self.handed > static_cast<std::uint64_t>(at) ? self.handed - at : 0;
    return Status::more;
}

void StreamParser::stop() {
    if (impl_->stopped || impl_->failed) return;
    impl_->stopped = true;
    XML_StopParser(impl_->parser, XML_FALSE);
}

void StreamParser::suspend() {
    if (impl_->stopped || impl_->failed || impl_->suspended) return;
    XML_StopParser(impl_->parser, XML_TRUE);
}

void StreamParser::fail(std::string message) {
    if (impl_->failed) return;
    impl_->refuse("");
    error_.message = std::move(message);
}

void Handler::stop() {
    if (parser_) parser_->stop();
}

void Handler::suspend() {
    if (parser_) parser_->suspend();
}

void Handler::fail(std::string message) {
    if (parser_) parser_->fail(std::move(message));
}

const std::string_view* find_attribute(std::span<const Attribute> attributes, std::string_view name) noexcept {
    for (const Attribute& attribute : attributes)
        if (attribute.name == name) return &attribute.value;
    return nullptr;
}

std::string_view local_name(std::string_view name) noexcept {
    auto close = name.rfind('}');
    return close == std::string_view::npos ? name : name.substr(close + 1);
}

// Every element below is destroyed without any left below it, so no
// destructor recurses, and without allocating, so none can fail. The elements
// still to destroy are one list, taken from its end. An element with children
// gives them the list's place. When the list holds more, the element carries
// them as its children and takes the place of its own first child (the one
// taken last), which goes behind them: there is room for one, as the element
// was just taken from that list. Each element is taken twice at most.
Element::~Element() {
    std::vector<Element> list = std::move(children);
    while (!list.empty()) {
        Element last = std::move(list.back());
        list.pop_back();
        if (last.children.empty()) continue;
        if (list.empty()) {
            list = std::move(last.children);
            continue;
        }
        std::swap(list, last.children);
        last.children.push_back(std::move(list.front()));
        list.front() = std::move(last);
    }
}

Element& Element::operator=(Element&& other) noexcept {
    Element replaced(std::move(*this));  // taken apart as its destructor does it
    tag = std::move(other.tag);
    attributes = std::move(other.attributes);
    text = std::move(other.text);
    tail = std::move(other.tail);
    has_text = other.has_text;
    has_tail = other.has_tail;
    children = std::move(other.children);
    return *this;
}

namespace {
void fill(Element& element, std::string_view name, std::span<const Attribute> attributes) {
    element.tag.assign(name);
    element.attributes.reserve(attributes.size());
    for (const Attribute& at : attributes) element.attributes.emplace_back(at.name, at.value);
}
}  // namespace

void TreeBuilder::begin(std::string_view name, std::span<const Attribute> attributes) {
    clear();
    fill(root_, name, attributes);
    open_.push_back(&root_);
}

void TreeBuilder::start_element(std::string_view name, std::span<const Attribute> attributes) {
    // A parent's children grow only while it is open, and only its last child
    // can be open: the pointers on the stack stay valid.
    Element& child = open_.back()->children.emplace_back();
    fill(child, name, attributes);
    open_.push_back(&child);
}

void TreeBuilder::end_element() {
    open_.pop_back();
    if (open_.empty()) done_ = true;
}

void TreeBuilder::characters(std::string_view text) {
    Element& current = *open_.back();
    if (current.children.empty()) {
        current.text.append(text);
        current.has_text = true;
    } else {
        current.children.back().tail.append(text);
        current.children.back().has_tail = true;
    }
}

Element TreeBuilder::take() {
    Element tree = std::move(root_);
    clear();
    return tree;
}

void TreeBuilder::clear() {
    root_ = Element();
    open_.clear();
    done_ = false;
}


// --- The compact form

namespace {
// A piece of the pool: its length in 7-bit groups, low first, then its bytes.
void append_length(detail::GrowingArray<char>& pool, std::size_t length) {
    while (length >= 0x80) {
        pool.push_back(static_cast<char>((length & 0x7f) | 0x80));
        length >>= 7;
    }
    pool.push_back(static_cast<char>(length));
}

// Tag names, looked up at every start tag: every byte of the name, a word at
// a time, so names that share their length and their first and last bytes
// still fall in slots of their own.
std::size_t name_hash(std::string_view name) noexcept {
    constexpr std::uint64_t seed = 0x243f6a8885a308d3ull;
    const char* at = name.data();
    std::size_t left = name.size();
    std::uint64_t mixed = seed ^ (left * 0xc2b2ae3d27d4eb4full);
    auto add = [&mixed](std::uint64_t word) {
        mixed = (mixed ^ word) * 0xff51afd7ed558ccdull;
        mixed ^= mixed >> 32;
    };
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        add(word);
    }
    if (left) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        add(word ^ 0x80);
    }
    mixed = (mixed ^ (mixed >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return mixed ^ (mixed >> 33);
}

[[noreturn]] void too_large() { throw std::length_error("captured element too large"); }
}  // namespace

std::string_view CompactTree::piece(std::uint32_t at) const noexcept {
    if (at == none) return {};
    const char* p = pool_.data() + at;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (byte < 0x80) break;
    }
    return {p, length};
}

std::uint32_t CompactTree::store(std::string_view text) {
    const std::size_t at = pool_.size();
    if (at + text.size() + 10 >= none) too_large();
    append_length(pool_, text.size());
    pool_.append(text.data(), text.size());
    return static_cast<std::uint32_t>(at);
}

CompactTree::Tag CompactTree::find_tag(std::string_view name) const noexcept {
    if (tag_slots_.empty()) return none;
    const std::size_t mask = tag_slots_.size() - 1;
    for (std::size_t slot = name_hash(name) & mask;; slot = (slot + 1) & mask) {
        const Tag entry = tag_slots_[slot];
        if (entry == 0) return none;
        if (piece(tags_[entry - 1]) == name) return entry - 1;
    }
}

CompactTree::Tag CompactTree::intern(std::string_view name) {
    if (Tag found = find_tag(name); found != none) return found;
    if (tags_.size() >= tag_mask) too_large();
    auto place = [this](Tag tag) {
        const std::size_t mask = tag_slots_.size() - 1;
        std::size_t slot = name_hash(piece(tags_[tag])) & mask;
        while (tag_slots_[slot]) slot = (slot + 1) & mask;
        tag_slots_[slot] = tag + 1;
    };
    // At most half full: rebuilt twice as large before that.
    if ((tags_.size() + 1) * 2 > tag_slots_.size()) {
        tag_slots_.assign(std::max<std::size_t>(64, tag_slots_.size() * 2), 0);
        for (Tag tag = 0; tag < tags_.size(); ++tag) place(tag);
    }
    const auto tag = static_cast<Tag>(tags_.size());
    tags_.push_back(store(name));
    place(tag);
    return tag;
}

void CompactTree::clear() noexcept {
    nodes_.clear();
    attributes_.clear();
    pool_.clear();
    tags_.clear();
    std::fill(tag_slots_.begin(), tag_slots_.end(), 0);
}

CompactTree CompactTree::subtree(Node node) const {
    // The subtree's events, replayed into a builder of its own.
    CompactBuilder builder;
    std::vector<Attribute> attributes;
    std::vector<Node> open;
    auto close = [&] {
        builder.end_element();
        if (has_tail(open.back())) builder.characters(tail(open.back()));
        open.pop_back();
    };
    for (Node at = node; at < end(node); ++at) {
        while (!open.empty() && end(open.back()) <= at) close();
        attributes.clear();
        each_attribute(at, [&](const Attribute& attribute) { attributes.push_back(attribute); });
        if (at == node) builder.begin(tag(at), attributes);
        else builder.start_element(tag(at), attributes);
        if (has_text(at)) builder.characters(text(at));
        open.push_back(at);
    }
    while (!open.empty()) close();
    return builder.take();
}

CompactTree CompactTree::emptied() const {
    CompactBuilder builder;
    if (empty()) return builder.take();
    builder.begin(tag(0), {});
    builder.end_element();
    if (has_tail(0)) builder.characters(tail(0));
    return builder.take();
}

void CompactBuilder::flush() {
    if (!piece_read_) return;
    piece_read_ = false;
    if (piece_owner_ == CompactTree::none) return;
    const std::uint32_t at = tree_.store(piece_);
    piece_.clear();
    CompactTree::Record& owner = tree_.nodes_[piece_owner_];
    (piece_is_tail_ ? owner.tail : owner.text) = at;
}

void CompactBuilder::add(std::string_view name, std::span<const Attribute> attributes) {
    flush();
    if (tree_.nodes_.size() >= CompactTree::none - 1) too_large();
    const auto node = static_cast<Node>(tree_.nodes_.size());
    CompactTree::Record record{tree_.intern(name), CompactTree::none, CompactTree::none, CompactTree::none};
    if (!attributes.empty()) {
        record.tag |= CompactTree::has_attributes;
        for (const Attribute& attribute : attributes)
            tree_.attributes_.push_back({node, tree_.intern(attribute.name), tree_.store(attribute.value)});
    }
    tree_.nodes_.push_back(record);
    open_.push_back(node);
    piece_owner_ = node;
    piece_is_tail_ = false;
}

void CompactBuilder::begin(std::string_view name, std::span<const Attribute> attributes) {
    clear();
    add(name, attributes);
}

void CompactBuilder::start_element(std::string_view name, std::span<const Attribute> attributes) {
    add(name, attributes);
}

void CompactBuilder::end_element() {
    flush();
    last_closed_ = open_.back();
    open_.pop_back();
    tree_.nodes_[last_closed_].end = static_cast<Node>(tree_.nodes_.size());
    piece_owner_ = last_closed_;
    piece_is_tail_ = true;
    if (open_.empty()) done_ = true;
}

void CompactBuilder::characters(std::string_view text) {
    piece_.append(text);
    piece_read_ = true;
}

CompactTree CompactBuilder::take() {
    flush();
    CompactTree tree = std::move(tree_);
    tree_ = CompactTree();
    clear();
    return tree;
}

void CompactBuilder::clear() {
    tree_.clear();
    open_.clear();
    last_closed_ = piece_owner_ = CompactTree::none;
    piece_.clear();
    piece_read_ = false;
    done_ = false;
}

CompactTree CompactBuilder::split_last() {
    const Node node = last_closed_;
    CompactTree split = tree_.subtree(node);
    // The subtree is the tree's last nodes: cut off below the element. Its
    // pieces stay unreferenced in the pool until the tree is done.
    tree_.nodes_.shrink(node + 1);
    CompactTree::Record& record = tree_.nodes_[node];
    record.end = node + 1;
    record.text = CompactTree::none;
    record.tag &= CompactTree::tag_mask;
    auto& attributes = tree_.attributes_;
    while (!attributes.empty() && attributes.back().owner >= node) attributes.pop_back();
    return split;
}

void CompactBuilder::recycle(CompactTree& spent) {
    CompactTree emptied = spent.emptied();
    if (!building() && !done_) {
        tree_ = std::move(spent);
        clear();
    }
    spent = std::move(emptied);
}

}  // namespace tessam::xml
