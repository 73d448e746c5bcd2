/* The layouts that internals.h copies, held at compile time against the
 * interpreter's own internal headers. Those headers do not compile as C++
 * (they use C11's atomics), hence a C file; it makes no code. A 3.11 whose
 * layout differs from the copy stops the build here, saying which. */
#define Py_BUILD_CORE 1
#include "support/internals.h"

#include <stddef.h>

#include "internal/pycore_dict.h"
#include "internal/pycore_gc.h"
#include "internal/pycore_object.h"

#define SAME(fact, what) _Static_assert(fact, "the interpreter's " what " is not the one support/internals.h copies")

#if TESSAM_INLINE_VALUES || TESSAM_DICT_TABLES
SAME(sizeof(tessam_keys_head) == offsetof(PyDictKeysObject, dk_indices), "head of a dict's keys");
SAME(offsetof(tessam_keys_head, refcnt) == offsetof(PyDictKeysObject, dk_refcnt), "dk_refcnt");
SAME(offsetof(tessam_keys_head, log2_size) == offsetof(PyDictKeysObject, dk_log2_size), "dk_log2_size");
SAME(offsetof(tessam_keys_head, log2_index_bytes) == offsetof(PyDictKeysObject, dk_log2_index_bytes),
     "dk_log2_index_bytes");
SAME(offsetof(tessam_keys_head, kind) == offsetof(PyDictKeysObject, dk_kind), "dk_kind");
SAME(offsetof(tessam_keys_head, version) == offsetof(PyDictKeysObject, dk_version), "dk_version");
SAME(offsetof(tessam_keys_head, usable) == offsetof(PyDictKeysObject, dk_usable), "dk_usable");
SAME(offsetof(tessam_keys_head, entries) == offsetof(PyDictKeysObject, dk_nentries), "dk_nentries");
SAME(sizeof(tessam_unicode_entry) == sizeof(PyDictUnicodeEntry), "entry of str keys");
SAME(offsetof(tessam_unicode_entry, key) == offsetof(PyDictUnicodeEntry, me_key), "me_key");
SAME(offsetof(tessam_unicode_entry, value) == offsetof(PyDictUnicodeEntry, me_value), "me_value");
SAME((int)tessam_unicode_keys == (int)DICT_KEYS_UNICODE, "DICT_KEYS_UNICODE");
SAME((int)tessam_split_keys == (int)DICT_KEYS_SPLIT, "DICT_KEYS_SPLIT");
#endif

#if TESSAM_INLINE_VALUES
SAME(tessam_dict_word * (int)sizeof(PyObject*) == MANAGED_DICT_OFFSET, "place of a managed dict");
/* The dict's word stands right in front of the collector's head. The values'
 * word, the one in front of it, is given by an inline function
 * (_PyObject_ValuesPointer), not a constant: the support tests hold it
 * against what the interpreter reads and writes there. */
SAME(sizeof(PyGC_Head) == 2 * sizeof(PyObject*), "collector's head");
/* A place is one byte of the insertion order. */
SAME(SHARED_KEYS_MAX_SIZE <= 250, "largest shared keys");
#endif
