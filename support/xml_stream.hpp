// A streaming XML reader for documents from outside: expat underneath, set up
// so that a hostile document can neither declare entities nor make us fetch
// anything. Plain C++, no Python: the readers of program output build on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// What the reader tells as it goes. Names are written as ElementTree writes
// them: "{uri}local" for a name in a namespace, the bare local name otherwise.
// Text arrives in pieces: one run of characters may come in several calls.
class StreamParser;
class Handler {
public:
    virtual ~Handler() = default;
    virtual void start_element(std::string_view name, std::span<const Attribute> attributes) = 0;
    virtual void end_element(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;

protected:
    // From inside a callback, to the parser that reports to this handler:
    // read no further (StreamParser::stop), pause after this event
    // (StreamParser::suspend), or fail with a message of ours.
    void stop();
    void suspend();
    void fail(std::string message);
    // The parser that reports to this handler, or null before one does.
    StreamParser* parser() const noexcept { return parser_; }

private:
    friend class StreamParser;
    StreamParser* parser_ = nullptr;
};

// Why a document was not read: the words and place as the interpreter's own
// XML parser reports them ("no element found: line 1, column 0"), with expat's
// error number (0 for a refusal of ours).
struct ParseError {
    std::string message;
    int code = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

class StreamParser {
public:
    // With an `encoding` ("UTF-8", "UTF-16", "ISO-8859-1", "US-ASCII") the
    // bytes are read in it whatever the document declares: a text handed over
    // as UTF-8 is read as the interpreter reads a str.
    explicit StreamParser(Handler& handler, const char* encoding = nullptr);
    ~StreamParser();
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;

    // Before the first piece only: read the bytes in `encoding` whatever the
    // document declares, as the constructor's argument does. False, and
    // nothing changed, once reading has begun.
    bool set_encoding(const char* encoding);

    // Beyond the four encodings above, those `table` knows: given the name a
    // document declares (or the `encoding` asked for), it fills in the code
    // point of each byte (-1 for a byte that is no character) and returns
    // true, or returns false for an encoding it cannot read one byte a
    // character (ParseError "unknown encoding"). What it throws comes out of
    // feed(). Set before the first piece.
    using ByteTable = std::array<int, 256>;
    void read_other_encodings(std::function<bool(std::string_view name, ByteTable& table)> table);

    enum class Status { more, stopped, finished, failed, suspended };

    // Reads the next piece of the document (`last` for its final piece, which
    // may be empty). Returns `stopped` when a handler called stop(),
    // `suspended` when it called suspend(), `failed` when the document is not
    // well-formed or was refused (see error()), `finished` after the last
    // piece was read whole, else `more`. Not to be called while suspended.
    // What a handler throws stops the parse and comes out of feed() as it was
    // thrown; the parser counts as failed afterwards.
    Status feed(std::string_view bytes, bool last);

    // From inside a callback: read no further. The piece being read is given
    // up; feed() returns `stopped`.
    void stop();

    // From inside a callback: pause after this event; feed() returns
    // `suspended`. The rest of the piece is kept (copied), so the caller may
    // drop its bytes; resume() reads it on and returns as feed() does, and
    // only after `more` does the caller feed the next piece. A reader that
    // hands out one element at a time suspends at each one's end tag.
    void suspend();
    Status resume();
    bool suspended() const noexcept;

    // From inside a callback: the handler's own failure; feed() returns `failed`.
    void fail(std::string message);

    const ParseError& error() const noexcept { return error_; }

    // Bytes of the document taken up to the event being reported, or to where
    // reading stopped.
    std::uint64_t byte_index() const noexcept;

private:
    // The status of an expat call just made (a suspension or error noted).
    Status settle(int result);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    ParseError error_;
    friend struct Impl;
};

// A captured element, the plain C++ form of an ElementTree element: tag,
// attributes in document order, text before the first child, and the text
// after its own end tag within its parent (the tail).
struct Element {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::string tail;
    bool has_text = false;
    bool has_tail = false;
    std::vector<Element> children;

    // The attribute's value, or null when the element has none of that name.
    const std::string* attribute(std::string_view name) const noexcept;
};

// The local part of a name: after the last "}", or the whole name.
std::string_view local_name(std::string_view name) noexcept;

// Collects whole subtrees from the events of a StreamParser: between begin()
// at an element's start and the matching end, every event goes into a new
// Element. A handler that wants some elements whole forwards its events here.
// A tree nests at most `max_depth` levels: what works on it recursively
// (conversion, destruction) then needs a bounded stack, whatever the input.
class TreeBuilder {
public:
    static constexpr std::size_t default_max_depth = 500;
    explicit TreeBuilder(std::size_t max_depth = default_max_depth) : max_depth_(max_depth) {}

    // Starts a new tree at this start tag.
    void begin(std::string_view name, std::span<const Attribute> attributes);
    // Forward the events while building(); the end of the tree's own root
    // makes done() true. A start tag beyond the depth bound is not taken:
    // false, and the caller fails the parse (StreamParser::fail).
    [[nodiscard]] bool start_element(std::string_view name, std::span<const Attribute> attributes);
    void end_element();
    void characters(std::string_view text);

    bool building() const noexcept { return !open_.empty(); }
    // The innermost open element, while building(): after end_element() its
    // last child is the element just closed, until the next start tag.
    Element& current() noexcept { return *open_.back(); }
    bool done() const noexcept { return done_; }
    // The finished tree; the builder is empty again afterwards.
    Element take();
    // Drops what was collected.
    void clear();

private:
    Element root_;
    std::vector<Element*> open_;
    std::size_t max_depth_;
    bool done_ = false;
};

}  // namespace tessam::xml
