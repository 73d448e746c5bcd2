// XML read from outside, handed to Python as ElementTree elements and errors.
#include "support/xml.hpp"

#include "support/errors.hpp"
#include "support/internals.h"
#include "support/python.hpp"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessam {

namespace {
nb::object etree() { return nb::module_::import_("xml.etree.ElementTree"); }

bool ascii(std::string_view text) noexcept {
    std::size_t at = 0;
    for (std::uint64_t word; at + 8 <= text.size(); at += 8) {
        std::memcpy(&word, text.data() + at, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    return true;
}

// A name's length and its first and last bytes, mixed: what tells the names of
// a document apart. Names that collide only lose their sharing (below).
std::uint64_t name_hash(std::string_view name) noexcept {
    const char* at = name.data();
    const std::size_t size = name.size();
    std::uint64_t head = 0, tail = 0;
    if (size >= 8) {
        std::memcpy(&head, at, 8);
        std::memcpy(&tail, at + size - 8, 8);
    } else if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + size - 4, 4);
        head = first;
        tail = last;
    } else if (size > 0) {
        head = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[size / 2]) << 8 |
               static_cast<unsigned char>(at[size - 1]) << 16;
    }
    // Every bit of the words into the low bits that pick the slot: names
    // often differ in their last byte alone ("p0", "p1", ...).
    std::uint64_t mixed = head * 0x9e3779b97f4a7c15ull ^ (tail + size);
    mixed = (mixed ^ (mixed >> 33)) * 0xff51afd7ed558ccdull;
    mixed = (mixed ^ (mixed >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return mixed ^ (mixed >> 33);
}

// A name's probes stop after this many slots, and the table grows no further
// than this: names beyond (a document made to collide, or of very many
// names) are each a str of their own, as without sharing.
constexpr std::size_t name_probes = 8, most_names = std::size_t{1} << 14;
}  // namespace

// The accelerator's slots, found once.
struct ElementMaker::Slots {
    PyTypeObject* type = nullptr;
    setter tag = nullptr, attrib = nullptr, text = nullptr, tail = nullptr;
    PyCFunction append = nullptr;
    PyObject* no_arguments = nullptr;
};

namespace {
// Whether `make` is the accelerator's Element: a static type of that name, which
// nothing else can be (an app's subclass, or the pure Python class, is a
// heap type). Its instances run no app code when made, given values or
// appended to.
bool accelerated_element(nb::handle make) {
    if (!PyType_Check(make.ptr())) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(make.ptr());
    return !(type->tp_flags & Py_TPFLAGS_HEAPTYPE) && std::strcmp(type->tp_name, "xml.etree.ElementTree.Element") == 0;
}

#if TESSAM_ELEMENT_SLOTS
// The type's own getter and setter of an attribute, or null.
const PyGetSetDef* own_getset(PyTypeObject* type, std::string_view name) {
    for (const PyGetSetDef* at = type->tp_getset; at && at->name; ++at)
        if (name == at->name) return at;
    return nullptr;
}

// The type's own method of that name with those calling flags (no class or
// static method), or null.
PyCFunction own_method(PyTypeObject* type, std::string_view name, int flags) {
    for (const PyMethodDef* at = type->tp_methods; at && at->ml_name; ++at)
        if (name == at->ml_name && (at->ml_flags & (flags | METH_CLASS | METH_STATIC)) == flags) return at->ml_meth;
    return nullptr;
}
#endif

// The slots of the accelerator's Element, or null where the road is off or a
// slot is missing.
const ElementMaker::Slots* accelerated_slots(nb::handle make) {
#if TESSAM_ELEMENT_SLOTS
    static ElementMaker::Slots found;
    auto* type = reinterpret_cast<PyTypeObject*>(make.ptr());
    if (type == found.type) return &found;
    if (!type->tp_new) return nullptr;
    ElementMaker::Slots slots;
    slots.type = type;
    auto set = [&](std::string_view name) -> setter {
        const PyGetSetDef* found = own_getset(type, name);
        return found ? found->set : nullptr;
    };
    slots.tag = set("tag");
    slots.attrib = set("attrib");
    slots.text = set("text");
    slots.tail = set("tail");
    slots.append = own_method(type, "append", METH_O);
    if (!slots.tag || !slots.attrib || !slots.text || !slots.tail || !slots.append) return nullptr;
    slots.no_arguments = PyTuple_New(0);
    if (!slots.no_arguments) throw nb::python_error();
    found = slots;
    return &found;
#else
    (void)make;
    return nullptr;
#endif
}

// The accelerator's own reads of an element, found once: its tag, text, tail
// and attrib getters (tp_getset), its items method and its children
// (tp_as_sequence, which `for child in element` takes too: the type has no
// iterator of its own).
struct ElementReads {
    PyTypeObject* type = nullptr;
    getter tag = nullptr, text = nullptr, tail = nullptr, attrib = nullptr;
    PyCFunction items = nullptr;
    lenfunc length = nullptr;
    ssizeargfunc item = nullptr;
};

// Those reads where `element` is the accelerator's own Element itself, whose
// members no app can replace (an app's subclass, or the pure Python class, is a
// heap type), else null. They run no app code.
const ElementReads* own_reads(nb::handle element) noexcept {
#if TESSAM_ELEMENT_SLOTS
    static ElementReads found;
    PyTypeObject* type = Py_TYPE(element.ptr());
    if (type == found.type) return &found;
    if (found.type || !accelerated_element(reinterpret_cast<PyObject*>(type))) return nullptr;
    ElementReads reads;
    reads.type = type;
    auto get = [&](std::string_view name) -> getter {
        const PyGetSetDef* found = own_getset(type, name);
        return found ? found->get : nullptr;
    };
    reads.tag = get("tag");
    reads.text = get("text");
    reads.tail = get("tail");
    reads.attrib = get("attrib");
    reads.items = own_method(type, "items", METH_NOARGS);
    if (type->tp_as_sequence) {
        reads.length = type->tp_as_sequence->sq_length;
        reads.item = type->tp_as_sequence->sq_item;
    }
    if (!reads.tag || !reads.text || !reads.tail || !reads.attrib || !reads.items || !reads.length || !reads.item ||
        type->tp_iter)
        return nullptr;
    found = reads;
    return &found;
#else
    (void)element;
    return nullptr;
#endif
}

nb::object read_by(getter get, nb::handle element) {
    PyObject* value = get(element.ptr(), nullptr);
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// The accelerator's SubElement: a built-in function of its module.
bool accelerated_sub_element(nb::handle function) {
    PyObject* candidate = function.ptr();
    if (!PyCFunction_Check(candidate)) return false;
    PyObject* module = PyCFunction_GET_SELF(candidate);
    if (!module || !PyModule_Check(module)) return false;
    const char* module_name = PyModule_GetName(module);
    if (!module_name) {
        PyErr_Clear();
        return false;
    }
    return std::strcmp(module_name, "_elementtree") == 0 &&
           std::strcmp(reinterpret_cast<PyCFunctionObject*>(candidate)->m_ml->ml_name, "SubElement") == 0;
}

void set_by(setter set, nb::handle element, nb::handle value) {
    if (set(element.ptr(), value.ptr(), nullptr) < 0) throw nb::python_error();
}
}  // namespace

ElementMaker::ElementMaker(nb::handle etree, bool sub_elements) : element_(etree.attr("Element"_name)) {
    if (sub_elements) sub_element_ = etree.attr("SubElement"_name);
    // No app code runs while the elements are made: the collector waits.
    if (!accelerated_element(element_) || (sub_elements && !accelerated_sub_element(sub_element_))) return;
    paused_.emplace();
    slots_ = accelerated_slots(element_);
}

nb::object ElementMaker::name(std::string_view name) {
    const std::uint64_t hash = name_hash(name);
    if (names_.empty()) names_.resize(64);
    for (;;) {
        const std::size_t mask = names_.size() - 1;
        std::size_t slot = static_cast<std::size_t>(hash) & mask;
        for (std::size_t probe = 0; probe < name_probes; ++probe, slot = (slot + 1) & mask) {
            NameSlot& at = names_[slot];
            if (at.name.is_valid()) {
                if (at.hash == hash && at.bytes == name) return at.name;
                continue;
            }
            if (name_count_ * 2 >= names_.size()) break;  // at most half full
            at.hash = hash;
            at.bytes.assign(name);
            at.name = text(name);
            ++name_count_;
            return at.name;
        }
        if (name_count_ * 2 < names_.size() || names_.size() >= most_names) return text(name);
        grow_names();
    }
}

void ElementMaker::grow_names() {
    std::vector<NameSlot> old(names_.size() * 2);
    old.swap(names_);
    name_count_ = 0;
    const std::size_t mask = names_.size() - 1;
    for (NameSlot& kept : old) {
        if (!kept.name.is_valid()) continue;
        std::size_t slot = static_cast<std::size_t>(kept.hash) & mask;
        for (std::size_t probe = 1; probe < name_probes && names_[slot].name.is_valid(); ++probe)
            slot = (slot + 1) & mask;
        if (names_[slot].name.is_valid()) continue;  // the elements made keep its str
        names_[slot] = std::move(kept);
        ++name_count_;
    }
}

nb::object ElementMaker::text(std::string_view text) {
    if (text.size() > 1 && ascii(text)) {
        PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
        if (!made) throw nb::python_error();
        std::memcpy(PyUnicode_1BYTE_DATA(made), text.data(), text.size());
        return nb::steal(made);
    }
    return from_utf8(text);
}

void ElementMaker::attribute(std::string_view name, std::string_view value) {
    if (!pending_.is_valid()) pending_ = nb::steal(PyDict_New());
    if (!pending_.is_valid()) throw nb::python_error();
    nb::object key = this->name(name);
    nb::object made = text(value);
    if (PyDict_SetItem(pending_.ptr(), key.ptr(), made.ptr()) < 0) throw nb::python_error();
}

nb::object ElementMaker::attributes() {
    if (pending_.is_valid()) return std::move(pending_);
    nb::object made = nb::steal(PyDict_New());
    if (!made.is_valid()) throw nb::python_error();
    return made;
}

nb::object ElementMaker::element(std::string_view tag) {
    if (!slots_) return element_(this->name(tag), attributes());
    nb::object made = nb::steal(slots_->type->tp_new(slots_->type, slots_->no_arguments, nullptr));
    if (!made.is_valid()) throw nb::python_error();
    set_by(slots_->tag, made, this->name(tag));
    // No attributes is no dict, as Element(tag, {}) keeps none.
    if (pending_.is_valid()) set_by(slots_->attrib, made, attributes());
    return made;
}

nb::object ElementMaker::sub_element(nb::handle parent, std::string_view tag) {
    if (!slots_) return sub_element_(parent, this->name(tag), attributes());
    nb::object made = element(tag);
    append(parent, made);
    return made;
}

void ElementMaker::append(nb::handle parent, nb::handle child) {
    PyObject* done = slots_->append(parent.ptr(), child.ptr());
    if (!done) throw nb::python_error();
    Py_DECREF(done);
}

void ElementMaker::set_text(nb::handle element, std::string_view text) {
    if (slots_) set_by(slots_->text, element, this->text(text));
    else nb::setattr(element, "text"_name, this->text(text));
}

void ElementMaker::set_tail(nb::handle element, std::string_view text) {
    if (slots_) set_by(slots_->tail, element, this->text(text));
    else nb::setattr(element, "tail"_name, this->text(text));
}

namespace {
// The walks below keep the open elements on a stack of their own, never the C
// stack: a tree nests as deep as its document.

// An element made by the maker, appended to the open element it belongs in:
// the accelerator's own append, or the parent's `append` looked up once, at
// its first child.
struct OpenElement {
    nb::object made, append;
};

void append_to(ElementMaker& maker, OpenElement& parent, nb::handle child) {
    if (maker.direct()) return maker.append(parent.made, child);
    if (!parent.append.is_valid()) parent.append = parent.made.attr("append"_name);
    parent.append(child);
}

nb::object made_element(ElementMaker& maker, const xml::Element& element) {
    for (const auto& [name, value] : element.attributes) maker.attribute(name, value);
    nb::object made = maker.element(element.tag);
    if (element.has_text) maker.set_text(made, element.text);
    if (element.has_tail) maker.set_tail(made, element.tail);
    return made;
}

nb::object made_element(ElementMaker& maker, const xml::CompactTree& tree, xml::CompactTree::Node node) {
    tree.each_attribute(node, [&](const xml::Attribute& at) { maker.attribute(at.name, at.value); });
    nb::object made = maker.element(tree.tag(node));
    if (tree.has_text(node)) maker.set_text(made, tree.text(node));
    if (tree.has_tail(node)) maker.set_tail(made, tree.tail(node));
    return made;
}
}  // namespace

nb::object element_tree(const xml::Element& root) {
    ElementMaker maker(etree());
    struct Open : OpenElement {
        const xml::Element* element;
        std::size_t next;
    };
    nb::object top = made_element(maker, root);
    std::vector<Open> open;
    if (!root.children.empty()) open.push_back({{top, {}}, &root, 0});
    while (!open.empty()) {
        Open& parent = open.back();
        if (parent.next == parent.element->children.size()) {
            open.pop_back();
            continue;
        }
        const xml::Element& child = parent.element->children[parent.next++];
        nb::object made = made_element(maker, child);
        append_to(maker, parent, made);
        if (!child.children.empty()) open.push_back({{std::move(made), {}}, &child, 0});
    }
    return top;
}

nb::object element_tree(const xml::CompactTree& tree) {
    if (tree.empty()) return nb::none();
    ElementMaker maker(etree());
    struct Open : OpenElement {
        xml::CompactTree::Node end;
    };
    // The nodes in document order: each one's parent is the innermost open element.
    const xml::CompactTree::Node root = tree.root();
    nb::object top = made_element(maker, tree, root);
    std::vector<Open> open;
    if (tree.has_children(root)) open.push_back({{top, {}}, tree.end(root)});
    for (xml::CompactTree::Node node = root + 1; node < tree.end(root); ++node) {
        while (open.back().end <= node) open.pop_back();
        nb::object made = made_element(maker, tree, node);
        append_to(maker, open.back(), made);
        if (tree.has_children(node)) open.push_back({{std::move(made), {}}, tree.end(node)});
    }
    return top;
}

void raise_parse_error(const xml::ParseError& error) {
    nb::object made = etree().attr("ParseError"_name)(from_utf8(error.message));
    made.attr("code"_name) = nb::int_(error.code);
    made.attr("position"_name) = nb::make_tuple(nb::int_(error.line), nb::int_(error.column));
    raise_instance(made);
}

namespace {
// An element's start tag and text, into a builder: its tag, its attributes
// in their order, then its text, as ElementTree keeps them.
void replay_start(nb::handle from, xml::CompactBuilder& into, bool root, Attributes kept) {
    const std::string tag = to_utf8(from.attr("tag"_name));
    std::vector<std::string> texts;
    std::vector<xml::Attribute> attributes;
    nb::object attrib = kept == Attributes::kept ? from.attr("attrib"_name) : nb::none();
    if (truthy(attrib)) {
        for (nb::handle item : attrib.attr("items"_name)()) {
            auto [name, value] = unpack_pair(item);
            texts.push_back(to_utf8(name));
            texts.push_back(to_utf8(value));
        }
        for (std::size_t i = 0; i < texts.size(); i += 2) attributes.push_back({texts[i], texts[i + 1]});
    }
    if (root) into.begin(tag, attributes);
    else into.start_element(tag, attributes);
    if (nb::object text = from.attr("text"_name); !text.is_none()) into.characters(to_utf8(text));
}

// Beyond this depth each open element is remembered: a tree that holds one of
// its own ancestors (`e.append(e)`) would otherwise be walked without end.
constexpr std::size_t watched_depth = 64;
}  // namespace

namespace {
// A text of an element that is a str itself (or None: `has` false), as UTF-8;
// false for anything else, which the generic road reads.
bool own_text(PyObject* value, std::string_view& text, bool& has) noexcept {
    has = value != Py_None;
    if (!has) return true;
    if (!PyUnicode_CheckExact(value)) return false;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value, &size);
    if (!data) {
        PyErr_Clear();  // a lone surrogate: the generic road keeps it
        return false;
    }
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// One element's start and text through the accelerator's own reads; false where
// something is not its own or no str.
bool own_start(const ElementReads& reads, nb::handle from, xml::CompactBuilder& into, bool root, Attributes kept) {
    nb::object tag = read_by(reads.tag, from), text = read_by(reads.text, from);
    std::string_view name, characters;
    bool has_name, has_text;
    if (!own_text(tag.ptr(), name, has_name) || !has_name || !own_text(text.ptr(), characters, has_text)) return false;
    std::vector<xml::Attribute> attributes;
    nb::object items;
    if (kept == Attributes::kept) {
        items = nb::steal(reads.items(from.ptr(), nullptr));
        if (!items.is_valid()) throw nb::python_error();
    }
    if (items.is_valid() && PyList_GET_SIZE(items.ptr()) > 0) {
        // The dict that `attrib.items()` would ask: only a dict itself answers as the method does.
        if (!PyDict_CheckExact(read_by(reads.attrib, from).ptr())) return false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
            PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
            std::string_view key, value;
            bool has_key, has_value;
            if (!own_text(PyTuple_GET_ITEM(pair, 0), key, has_key) || !has_key ||
                !own_text(PyTuple_GET_ITEM(pair, 1), value, has_value) || !has_value)
                return false;
            attributes.push_back({key, value});
        }
    }
    if (root) into.begin(name, attributes);
    else into.start_element(name, attributes);
    if (has_text) into.characters(characters);
    return true;
}

// The walk of compact_from_tree through the accelerator's own reads alone,
// which run no app code: false, with nothing an app could see done, where an
// element is not its own Element, a value no str or the tree its own ancestor.
bool compact_by_own_reads(nb::handle element, xml::CompactBuilder& builder, Attributes kept) {
    const ElementReads* reads = own_reads(element);
    if (!reads) return false;
    struct Open {
        nb::object element;
        Py_ssize_t next, count;
    };
    std::vector<Open> open;
    std::unordered_set<PyObject*> ancestors;
    if (!own_start(*reads, element, builder, true, kept)) return false;
    open.push_back({nb::borrow(element), 0, reads->length(element.ptr())});
    while (!open.empty()) {
        Open& at = open.back();
        if (at.count < 0) throw nb::python_error();
        if (at.next < at.count) {
            nb::object child = nb::steal(reads->item(at.element.ptr(), at.next++));
            if (!child.is_valid()) throw nb::python_error();
            if (Py_TYPE(child.ptr()) != reads->type) return false;
            if (open.size() >= watched_depth && !ancestors.insert(child.ptr()).second) return false;
            if (!own_start(*reads, child, builder, false, kept)) return false;
            const Py_ssize_t count = reads->length(child.ptr());
            open.push_back({std::move(child), 0, count});
            continue;
        }
        builder.end_element();
        nb::object done = std::move(at.element);
        open.pop_back();
        if (open.size() >= watched_depth) ancestors.erase(done.ptr());
        nb::object tail = read_by(reads->tail, done);
        std::string_view text;
        bool has_tail;
        if (!own_text(tail.ptr(), text, has_tail)) return false;
        if (has_tail) builder.characters(text);
    }
    return true;
}
}  // namespace

nb::object element_tag(nb::handle element) {
    if (const ElementReads* reads = own_reads(element)) return read_by(reads->tag, element);
    return element.attr("tag"_name);
}

nb::object element_tail(nb::handle element) {
    if (const ElementReads* reads = own_reads(element)) return read_by(reads->tail, element);
    return element.attr("tail"_name);
}

bool only_own_elements(nb::handle element) {
    const ElementReads* reads = own_reads(element);
    if (!reads) return false;
    struct Open {
        nb::object element;
        Py_ssize_t next, count;
    };
    std::vector<Open> open;
    std::unordered_set<PyObject*> ancestors;
    open.push_back({nb::borrow(element), 0, reads->length(element.ptr())});
    while (!open.empty()) {
        Open& at = open.back();
        if (at.count < 0) throw nb::python_error();
        if (at.next >= at.count) {
            if (open.size() > watched_depth) ancestors.erase(at.element.ptr());
            open.pop_back();
            continue;
        }
        nb::object child = nb::steal(reads->item(at.element.ptr(), at.next++));
        if (!child.is_valid()) throw nb::python_error();
        if (Py_TYPE(child.ptr()) != reads->type) return false;
        if (open.size() >= watched_depth && !ancestors.insert(child.ptr()).second) return false;
        const Py_ssize_t count = reads->length(child.ptr());
        open.push_back({std::move(child), 0, count});
    }
    return true;
}

std::optional<xml::CompactTree> own_compact(nb::handle element, Attributes attributes) {
    xml::CompactBuilder builder;
    if (!compact_by_own_reads(element, builder, attributes)) return std::nullopt;
    return builder.take();
}

nb::object element_text(nb::handle element) {
    if (const ElementReads* reads = own_reads(element)) return read_by(reads->text, element);
    return element.attr("text"_name);
}

ElementChildren::ElementChildren(nb::handle element) : element_(nb::borrow(element)) {
    if (!own_reads(element)) iterator_ = nb::iter(element);
}

nb::object ElementChildren::next() {
    if (iterator_.is_valid()) {
        nb::object child = nb::steal(PyIter_Next(iterator_.ptr()));
        if (!child.is_valid() && PyErr_Occurred()) throw nb::python_error();
        return child;
    }
    // As the interpreter's iteration over a sequence: by index, up to the length.
    const ElementReads* reads = own_reads(element_);
    const Py_ssize_t count = reads->length(element_.ptr());
    if (count < 0) throw nb::python_error();
    if (at_ >= count) return {};
    nb::object child = nb::steal(reads->item(element_.ptr(), at_++));
    if (!child.is_valid()) throw nb::python_error();
    return child;
}

nb::object find_child(nb::handle element, nb::handle tag) {
    const ElementReads* reads = PyUnicode_CheckExact(tag.ptr()) ? own_reads(element) : nullptr;
    if (reads) {
        // The accelerator's find of a plain tag: each child's own tag (the
        // element's, whatever its class shows) compared with it, the first
        // equal one. Only tags that are str themselves compare without app code.
        const Py_ssize_t count = reads->length(element.ptr());
        if (count < 0) throw nb::python_error();
        bool own = true;
        for (Py_ssize_t i = 0; i < count && own; ++i) {
            nb::object child = nb::steal(reads->item(element.ptr(), i));
            if (!child.is_valid()) throw nb::python_error();
            nb::object child_tag = read_by(reads->tag, child);
            if (!PyUnicode_CheckExact(child_tag.ptr())) own = false;
            else if (PyUnicode_Compare(child_tag.ptr(), tag.ptr()) == 0) return child;
        }
        if (own) return nb::none();
    }
    return element.attr("find"_name)(tag);
}

namespace {
// An ElementTree element's events, into a builder: each element's start and
// text, its children in the order its iteration gives them, its end and tail.
xml::CompactTree generic_compact(nb::handle element, Attributes kept) {
    xml::CompactBuilder builder;
    struct Open {
        nb::object element, children;  // the element, for its tail, and the iterator over its children
    };
    std::vector<Open> open;
    std::unordered_set<PyObject*> ancestors;  // the open elements beyond the watched depth
    replay_start(element, builder, true, kept);
    open.push_back({nb::borrow(element), nb::iter(element)});
    while (!open.empty()) {
        nb::object child = nb::steal(PyIter_Next(open.back().children.ptr()));
        if (child.is_valid()) {
            if (open.size() >= watched_depth && !ancestors.insert(child.ptr()).second)
                raise_error(PyExc_RecursionError, "maximum recursion depth exceeded while reading an element tree");
            replay_start(child, builder, false, kept);
            nb::object children = nb::iter(child);
            open.push_back({std::move(child), std::move(children)});
            continue;
        }
        if (PyErr_Occurred()) throw nb::python_error();
        builder.end_element();
        nb::object done = std::move(open.back().element);
        open.pop_back();
        if (open.size() >= watched_depth) ancestors.erase(done.ptr());
        if (nb::object tail = done.attr("tail"_name); !tail.is_none()) builder.characters(to_utf8(tail));
    }
    return builder.take();
}
}  // namespace

xml::CompactTree compact_from_tree(nb::handle element, Attributes attributes) {
    if (std::optional<xml::CompactTree> own = own_compact(element, attributes)) return std::move(*own);
    return generic_compact(element, attributes);
}

void read_interpreter_encodings(xml::StreamParser& parser) {
    parser.read_other_encodings([](std::string_view name, xml::StreamParser::ByteTable& table) {
        // As the interpreter's parsers: each byte on its own, U+FFFD if no character.
        char bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        const std::string encoding(name);
        nb::object decoded = nb::steal(PyUnicode_Decode(bytes, 256, encoding.c_str(), "replace"));
        if (!decoded.is_valid()) throw nb::python_error();
        if (PyUnicode_GET_LENGTH(decoded.ptr()) != 256)
            raise_error(PyExc_ValueError, "multi-byte encodings are not supported");
        for (int i = 0; i < 256; ++i) {
            const Py_UCS4 point = PyUnicode_READ_CHAR(decoded.ptr(), i);
            table[static_cast<std::size_t>(i)] = point == 0xfffd ? -1 : static_cast<int>(point);
        }
        return true;
    });
}

namespace {

// One piece as the interpreter's XMLParser.feed() takes it: a str as its UTF-8
// (when `text` allows it), a bytes-like object as its bytes, anything else its
// TypeError.
xml::StreamParser::Status feed_piece(xml::StreamParser& parser, nb::handle piece, TextPieces text, bool last) {
    if (text == TextPieces::utf8 && PyUnicode_Check(piece.ptr())) {
        // The interpreter's UTF-8: a lone surrogate is a UnicodeEncodeError.
        Py_ssize_t length = 0;
        const char* data = PyUnicode_AsUTF8AndSize(piece.ptr(), &length);
        if (!data) throw nb::python_error();
        parser.set_encoding("UTF-8");
        std::string_view bytes(data, static_cast<std::size_t>(length));
        return parser.feed(bytes, last || bytes.empty());
    }
    if (!PyObject_CheckBuffer(piece.ptr()))
        raise_error(PyExc_TypeError, message("a bytes-like object is required, not '{}'", type_name_of(piece)));
    Py_buffer view;
    if (PyObject_GetBuffer(piece.ptr(), &view, PyBUF_SIMPLE) != 0) throw nb::python_error();
    // Released however feed() ends: a handler's error comes out of it.
    struct Release {
        Py_buffer& view;
        ~Release() { PyBuffer_Release(&view); }
    } release{view};
    std::string_view bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
    return parser.feed(bytes, last || bytes.empty());
}

}  // namespace

xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream, std::size_t piece_size,
                                           TextPieces text) {
    nb::object read = stream.attr("read"_name);
    nb::int_ size(piece_size);
    for (;;) {
        nb::object piece = run_app_code([&] { return read(size); });
        if (!truthy(piece)) return parser.feed({}, true);
        xml::StreamParser::Status status = feed_piece(parser, piece, text, false);
        if (status != xml::StreamParser::Status::more) return status;
    }
}

xml::StreamParser::Status feed_document(xml::StreamParser& parser, nb::handle document, TextPieces text) {
    return feed_piece(parser, document, text, true);
}

}  // namespace tessam
