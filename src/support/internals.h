/* The interpreter's internals that the short roads read: the one fence
 * around them. Read by C++ (the roads) and by C (internals_check.c, which
 * holds the layouts copied here against the interpreter's own headers).
 *
 * Each internal has a switch of its own, 1 where the road may take it. The
 * switches come from the interpreter's version and from TESSAM_SHORT_ROADS,
 * which the build sets (its option of the same name, on by default; off it
 * turns every switch off at once, and the build turns it off itself where the
 * interpreter's internal headers are missing, as the checks need them). Any
 * one switch can be closed on the compiler's command line (-DTESSAM_DICT_VERSIONS=0);
 * opening one that the version or the build closed stops the build.
 * Where a switch is 0 its road is never taken and the generic road runs: the
 * interpreter's own call for the same step.
 *
 * Every layout below is CPython 3.11's; a port to another version must look
 * at each switch, its copied layout and the check of it. */
#ifndef TESSAM_SUPPORT_INTERNALS_H
#define TESSAM_SUPPORT_INTERNALS_H

#include <Python.h>
#include <stdint.h>

#ifndef TESSAM_SHORT_ROADS
#define TESSAM_SHORT_ROADS 1
#endif

#define TESSAM_ROADS_OF_311 (TESSAM_SHORT_ROADS && PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000)

/* A plain class's instances keep their attributes inline: an array of values
 * whose pointer stands in the word before the managed dict's (both in front
 * of the object, before the collector's head), each name at the place of the
 * class's shared keys (a split table at ht_cached_keys), the order of first
 * stores in bytes in front of the array. Read and written in place by
 * get_own, set_own, set_attributes and OwnAttributes. */
#ifndef TESSAM_INLINE_VALUES
#define TESSAM_INLINE_VALUES TESSAM_ROADS_OF_311
#endif

/* A dict's table: the head of its keys, its hash indices, then its entries;
 * a copy of a dict that nothing deleted from clones the table. DictKeys
 * writes the values of a copy in their entries. */
#ifndef TESSAM_DICT_TABLES
#define TESSAM_DICT_TABLES TESSAM_ROADS_OF_311
#endif

/* A dict's version tag (ma_version_tag), new at every change of any dict:
 * what the caches of a namespace's names and of __kwdefaults__ hold on to. */
#ifndef TESSAM_DICT_VERSIONS
#define TESSAM_DICT_VERSIONS TESSAM_ROADS_OF_311
#endif

/* A type's version tag, renewed at any change of the class or a base: what
 * the caches of a class's places and lookups hold on to. */
#ifndef TESSAM_TYPE_VERSIONS
#define TESSAM_TYPE_VERSIONS TESSAM_ROADS_OF_311
#endif

/* The thread state's count of levels left (recursion_remaining), taken and
 * given back in place by a compiled call, as the interpreter's own inline
 * code does. */
#ifndef TESSAM_RECURSION_COUNTER
#define TESSAM_RECURSION_COUNTER TESSAM_ROADS_OF_311
#endif

/* An int's digits (ob_digit), read in place for an int of one digit. */
#ifndef TESSAM_LONG_DIGITS
#define TESSAM_LONG_DIGITS TESSAM_ROADS_OF_311
#endif

/* The accelerator's ElementTree Element (the static type named
 * xml.etree.ElementTree.Element) made by its tp_new, which takes no
 * arguments and leaves tag, text and tail None, then given its tag, attrib,
 * text and tail by its own setters (tp_getset) and its children by its own
 * append (tp_methods): what its __init__, its attribute stores and a bound
 * append do, without argument tuples, lookups or bound methods. Its getters,
 * items method and sequence slots read its own elements alike. */
#ifndef TESSAM_ELEMENT_SLOTS
#define TESSAM_ELEMENT_SLOTS TESSAM_ROADS_OF_311
#endif

/* A float that nothing but a compiled function holds, given a new value in
 * place (ob_fval) for its next call. */
#ifndef TESSAM_FLOATS_IN_PLACE
#define TESSAM_FLOATS_IN_PLACE TESSAM_SHORT_ROADS
#endif

/* A class's own attribute lookup (tp_getattro) set in the slot of a class
 * that a class statement made, behind the interpreter's back: nothing in its
 * namespace says so. The interpreter recomputes the slot only where the
 * namespace of the class gains __getattribute__ or __getattr__, and gives a
 * subclass the generic lookup of the nearest __getattribute__ it finds (none:
 * object's), so the slot is never inherited. Its specialised attribute reads
 * take only classes that keep the generic lookup. */
#ifndef TESSAM_LOOKUP_SLOTS
#define TESSAM_LOOKUP_SLOTS TESSAM_ROADS_OF_311
#endif

/* A class's own step of iteration (tp_iternext) set in the slot of a class
 * that a class statement made, beside its __next__, on the same terms as the
 * lookup slot above: the interpreter gives the class the generic step again
 * only where its namespace's __next__ is assigned, and a subclass with a
 * __next__ of its own gets the generic step. */
#ifndef TESSAM_ITERATOR_SLOTS
#define TESSAM_ITERATOR_SLOTS TESSAM_ROADS_OF_311
#endif

/* An override may only close a road: one that opens a road the interpreter's
 * version or TESSAM_SHORT_ROADS closed would read a layout that nothing
 * checked, and stops the build. */
#if !TESSAM_ROADS_OF_311
#if TESSAM_INLINE_VALUES
#error "TESSAM_INLINE_VALUES=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_DICT_TABLES
#error "TESSAM_DICT_TABLES=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_DICT_VERSIONS
#error "TESSAM_DICT_VERSIONS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_TYPE_VERSIONS
#error "TESSAM_TYPE_VERSIONS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_RECURSION_COUNTER
#error "TESSAM_RECURSION_COUNTER=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_LONG_DIGITS
#error "TESSAM_LONG_DIGITS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_ELEMENT_SLOTS
#error "TESSAM_ELEMENT_SLOTS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_LOOKUP_SLOTS
#error "TESSAM_LOOKUP_SLOTS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#if TESSAM_ITERATOR_SLOTS
#error "TESSAM_ITERATOR_SLOTS=1 opens a road that this interpreter or TESSAM_SHORT_ROADS closed"
#endif
#endif
#if TESSAM_FLOATS_IN_PLACE && !TESSAM_SHORT_ROADS
#error "TESSAM_FLOATS_IN_PLACE=1 opens a road that TESSAM_SHORT_ROADS closed"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The copied layouts, held against the interpreter's by internals_check.c. */

/* The head of a dict's keys (PyDictKeysObject), followed by its hash
 * indices, then its entries. */
typedef struct {
    Py_ssize_t refcnt;
    uint8_t log2_size;
    uint8_t log2_index_bytes;
    uint8_t kind;
    uint32_t version;
    Py_ssize_t usable;
    Py_ssize_t entries;
} tessam_keys_head;

/* An entry of a table of str keys (PyDictUnicodeEntry). */
typedef struct {
    PyObject* key;
    PyObject* value;
} tessam_unicode_entry;

/* The kinds of tables (DictKeysKind). */
enum { tessam_unicode_keys = 1, tessam_split_keys = 2 };

/* The words in front of an object of a class with a managed dict: its inline
 * values, then its dict (MANAGED_DICT_OFFSET), then the collector's head. */
enum { tessam_values_word = -4, tessam_dict_word = -3 };

/* A type's version tag, 0 where it has none (or the caches take none). */
static inline unsigned int tessam_type_tag(PyTypeObject* type) {
#if TESSAM_TYPE_VERSIONS
    return (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) ? type->tp_version_tag : 0;
#else
    (void)type;
    return 0;
#endif
}

/* Whether a tag that a cache took is still the type's. */
static inline int tessam_type_tag_holds(PyTypeObject* type, unsigned int tag) {
    return tag != 0 && tessam_type_tag(type) == tag;
}

/* A dict's version tag, 0 where the caches take none. A dict is given a new
 * one at every change, and every dict made gets one no other dict had. */
static inline uint64_t tessam_dict_version(PyObject* dict) {
#if TESSAM_DICT_VERSIONS
    return ((PyDictObject*)dict)->ma_version_tag;
#else
    (void)dict;
    return 0;
#endif
}

/* An int of one digit (below 2**30 in magnitude), read in place: 1 with its
 * value, 0 where it has more digits or the road is closed. */
static inline int tessam_one_digit_int(PyObject* value, long* read) {
#if TESSAM_LONG_DIGITS
    const Py_ssize_t size = Py_SIZE(value);
    if (size >= -1 && size <= 1) {
        const long digit = size == 0 ? 0 : (long)((PyLongObject*)value)->ob_digit[0];
        *read = size < 0 ? -digit : digit;
        return 1;
    }
#else
    (void)value;
    (void)read;
#endif
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif
