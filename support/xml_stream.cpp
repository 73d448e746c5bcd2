// The streaming XML reader over expat, and the builder of captured subtrees.
#include "support/xml_stream.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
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
    // What a suspended feed() had not yet handed to expat (only a piece too
    // large for one call leaves any), and whether it ends the document.
    std::string pending;
    bool last = false;
    std::exception_ptr thrown;              // what a handler threw, given back by feed()
    std::function<bool(std::string_view, ByteTable&)> other_encodings;

    Impl(StreamParser& owner, Handler& handler, const char* encoding)
        : owner(owner), handler(handler), parser(XML_ParserCreateNS(encoding, namespace_separator)) {}
    ~Impl() {
        if (parser) XML_ParserFree(parser);
    }

    static Impl& of(void* data) { return *static_cast<Impl*>(data); }

    // The name in ElementTree's spelling: a name outside any namespace is
    // passed on as expat gives it; one inside is written into `buffer`.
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

    // An exception must not pass through expat's C frames: the handler's is
    // kept, the parse stopped, and feed() throws it again.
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
    // Entities are where a small document becomes a huge one or reaches for
    // another file: a document that declares one is refused outright.
    static void on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                      const XML_Char*, const XML_Char*, const XML_Char*) {
        of(data).refuse("entity declarations are not allowed");
    }
    // A reference to an entity declared nowhere we read (an external subset)
    // is never resolved.
    static int on_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        return XML_STATUS_ERROR;
    }
    // An encoding expat does not know itself: read through the reader's own
    // table when it has one, else refused ("unknown encoding").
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
    handler.parser_ = this;
    XML_Parser p = impl_->parser;
    if (!p) {
        error_.message = "out of memory";
        impl_->failed = true;
        return;
    }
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
    // expat takes an int length: a larger piece goes in several calls.
    do {
        std::size_t piece = bytes.size() > INT_MAX / 2 ? INT_MAX / 2 : bytes.size();
        bool final_piece = last && piece == bytes.size();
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
        error_.code = static_cast<int>(code);
        error_.line = XML_GetCurrentLineNumber(self.parser);
        error_.column = XML_GetCurrentColumnNumber(self.parser);
        error_.message = std::string(XML_ErrorString(code)) + ": line " + std::to_string(error_.line) +
                         ", column " + std::to_string(error_.column);
        self.failed = true;
        return Status::failed;
    }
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

std::uint64_t StreamParser::byte_index() const noexcept {
    XML_Index index = XML_GetCurrentByteIndex(impl_->parser);
    return index < 0 ? 0 : static_cast<std::uint64_t>(index);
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

const std::string* Element::attribute(std::string_view name) const noexcept {
    for (const auto& [key, value] : attributes)
        if (key == name) return &value;
    return nullptr;
}

std::string_view local_name(std::string_view name) noexcept {
    auto close = name.rfind('}');
    return close == std::string_view::npos ? name : name.substr(close + 1);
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

bool TreeBuilder::start_element(std::string_view name, std::span<const Attribute> attributes) {
    if (open_.size() >= max_depth_) return false;
    // A parent's children grow only while it is open, and only its last child
    // can be open: the pointers on the stack stay valid.
    Element& child = open_.back()->children.emplace_back();
    fill(child, name, attributes);
    open_.push_back(&child);
    return true;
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

}  // namespace tessam::xml
