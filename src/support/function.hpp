// Compiled functions: C++ bodies behind objects that behave like Python
// functions. They bind as methods, answer introspection and follow Python's
// argument rules.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace tessam {

namespace nb = nanobind;

class Args;

// The C++ body of a compiled function: the bound arguments in, the result out
// (null: None). A constant bound at declaration, read as `a.constant<T>()`,
// lets one body serve declarations that differ by data:
//
//     cls.method("__init__", "(self, image: BytesIO)", Body(fixed_image_init, &fixed_types[0]));
//
// A short body is a capture-less lambda in place; no result is None:
//
//     cls.method("point", "(self) -> Point", [](const Args& a) -> nb::object { return a["self"].attr("_point"_name); });
class Body {
public:
    using Function = nb::object (*)(const Args& args);

    constexpr Body() noexcept = default;
    constexpr Body(std::nullptr_t) noexcept {}
    constexpr Body(Function function) noexcept : function_(function) {}
    template <class T>
    constexpr Body(Function function, const T* constant) noexcept
        : function_(function), constant_(constant), constant_type_(&typeid(T)) {}
    template <class Lambda>
        requires(std::is_empty_v<Lambda> && std::is_default_constructible_v<Lambda> &&
                 std::is_invocable_v<const Lambda&, const Args&> && !std::is_convertible_v<Lambda, Function>)
    constexpr Body(Lambda) noexcept : function_(&in_place<Lambda>) {}
    template <class Lambda>
        requires(std::is_empty_v<Lambda> && std::is_default_constructible_v<Lambda> &&
                 std::is_invocable_v<const Lambda&, const Args&> && std::is_convertible_v<Lambda, Function>)
    constexpr Body(Lambda lambda) noexcept : function_(static_cast<Function>(lambda)) {}
    template <class Lambda, class T>
        requires(std::is_empty_v<Lambda> && std::is_default_constructible_v<Lambda> &&
                 std::is_invocable_v<const Lambda&, const Args&>)
    constexpr Body(Lambda, const T* constant) noexcept
        : function_(&in_place<Lambda>), constant_(constant), constant_type_(&typeid(T)) {}

    explicit operator bool() const noexcept { return function_ != nullptr; }
    Function function() const noexcept { return function_; }
    nb::object operator()(const Args& args) const { return function_(args); }

    template <class T>
    const T& constant() const {
        if (!constant_ || *constant_type_ != typeid(T))
            throw std::logic_error("the body was declared without a constant of the type asked for");
        return *static_cast<const T*>(constant_);
    }

private:
    // A lambda called as a body: its result (an accessor, a handle, a str ...)
    // becomes an object; no result becomes None.
    template <class Lambda>
    static nb::object in_place(const Args& args);

    Function function_ = nullptr;
    const void* constant_ = nullptr;
    const std::type_info* constant_type_ = nullptr;
};

namespace detail {
// A parameter name's length and its first letters in one word: names of up
// to `name_head_letters` letters are equal exactly when their heads are. Made
// where the name is looked up, so a literal's is made as the code is compiled.
constexpr std::size_t name_head_letters = 7;
constexpr std::uint64_t name_head(std::string_view name) noexcept {
    std::uint64_t head = static_cast<std::uint64_t>(name.size()) << 56;
    const std::size_t letters = name.size() < name_head_letters ? name.size() : name_head_letters;
    for (std::size_t i = 0; i < letters; ++i) head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return head;
}
}  // namespace detail

// One call's arguments, numbered in signature order. `*args` is a tuple,
// `**kwargs` a dict.
class Args {
public:
    Args(PyObject* function, PyObject* const* values, std::size_t size) noexcept
        : function_(function), values_(values), size_(size) {}

    nb::handle operator[](std::size_t index) const noexcept { return values_[index]; }
    nb::handle operator[](std::string_view name) const {
        const std::ptrdiff_t i = index(detail::name_head(name), name);
        if (i < 0) [[unlikely]] no_parameter(name);
        return values_[i];
    }
    std::size_t size() const noexcept { return size_; }
    // Whether the signature has a parameter of that name.
    bool has(std::string_view name) const noexcept { return index(name) >= 0; }
    // The position of the parameter of that name, or -1.
    std::ptrdiff_t index(std::string_view name) const noexcept { return index(detail::name_head(name), name); }

    // The constant bound to the body when the function was declared.
    template <class T>
    const T& constant() const {
        return body().constant<T>();
    }

    // A name of the function's module, looked up now (patching is seen), then a
    // builtin.
    nb::object global(const char* name) const;
    // The same for an interned name (`"x"_name`), read again only once the
    // namespace has changed: every store into a dict gives it a new version.
    nb::object global(nb::handle name) const;
    nb::handle globals() const noexcept;
    // `super()` in a method body: the class whose statement made the function,
    // and self (or cls).
    nb::object super() const;
    // Whether `super().<name>` here, and then `super().<name>` in each method
    // found so in turn, are the compiled functions with `chain`'s bodies, in
    // order, as the MRO of type(self) gives them: then the chain's work may be
    // done in place of the calls. Kept for the class's version tag, so a base's
    // method replaced, wrapped or deleted, or a base put in between, is seen
    // at the next call.
    bool super_runs(nb::handle name, std::initializer_list<Body::Function> chain) const noexcept;
    nb::handle function() const noexcept { return function_; }
    // The value the function encloses (see enclose).
    nb::handle enclosed() const;

private:
    const Body& body() const noexcept;
    [[noreturn]] void no_parameter(std::string_view name) const;
    std::ptrdiff_t index(std::uint64_t head, std::string_view name) const noexcept;

    PyObject* function_;
    PyObject* const* values_;
    std::size_t size_;
};

template <class Lambda>
nb::object Body::in_place(const Args& args) {
    using Result = std::invoke_result_t<const Lambda&, const Args&>;
    if constexpr (std::is_void_v<Result>) {
        Lambda{}(args);
        return nb::none();
    } else if constexpr (std::is_base_of_v<nb::object, Result>) {
        return Lambda{}(args);
    } else if constexpr (std::is_same_v<Result, nb::handle>) {
        return nb::borrow(Lambda{}(args));  // an argument, as a["self"]
    } else if constexpr (std::is_convertible_v<Result, nb::object> || std::is_convertible_v<Result, nb::handle>) {
        // An accessor is read only when it becomes an object, here, after the
        // lambda's temporaries are gone: `first(items).attr("y")` would read a
        // freed object.
        static_assert(sizeof(Lambda) == 0,
                      "a lambda body that gives an attribute or item says `-> nb::object`, so that it is read "
                      "while what it is read from still lives");
    } else {
        return nb::cast(Lambda{}(args));  // a C++ value: bool, number or text
    }
}

// Creates a compiled function from a Python parameter list, e.g. "(self, label:
// str, *, duration_guess: float = 1, **kwargs) -> dict". Defaults and
// annotations are evaluated once, now: in `locals` (a class namespace, or
// null), then `globals`.
//
// Annotations `str`, `dict`, `list` admit exactly that type or None; `float`
// converts, unless the default is None. A result annotated so is checked too.
// `(float)` in parentheses is recorded only.
nb::object make_function(std::string_view name, std::string_view qualname,
                         std::string_view signature, Body body, nb::handle globals,
                         nb::handle locals = nb::handle(), const char* doc = nullptr);

// The words in which a compiled function refuses a call that does not bind.
enum class BindingTexts {
    // The interpreter's, by the function's __qualname__ at the call:
    // "DataItem.__init__() missing 1 required positional argument: 'value'".
    interpreter,
    // A compiled module's, by bare name, where those words are documented:
    // "__init__() takes exactly 3 positional arguments (2 given)", "__init__()
    // needs keyword-only argument imported".
    compiled_module,
};

// Sets a function's binding-error words (default: the interpreter's). Class
// statements do it for theirs.
void set_binding_texts(nb::handle function, BindingTexts texts);

// Records a function's class, for Args::super(). Class statements do it for
// theirs.
void set_owner(nb::handle function, nb::handle cls);

// Gives a function a value of its own, as a closure variable: say, a class made
// for it alone. The body reads it as `a.enclosed()`.
void enclose(nb::handle function, nb::handle value);

// True for the objects make_function creates.
bool is_compiled_function(nb::handle object) noexcept;

// Whether `object` is a compiled function with this body, or a method bound to
// one. Then nothing replaced it, and its work may run directly.
bool runs_body(nb::handle object, Body::Function body) noexcept;
// The same for a method read from `owner`: only one bound to `owner` (or, for a
// class method, its class) counts.
bool runs_body(nb::handle object, Body::Function body, nb::handle owner) noexcept;

// A body that another module's code may recognise. The module that declares it
// shares it under a key while it loads; a module that handles that module's
// objects asks for it by the key and hands it to runs_body or Method::runs.
// Null while no module has shared the key (its module is not loaded).
void share_body(std::string_view key, Body::Function body);
Body::Function shared_body(std::string_view key) noexcept;

namespace detail {
// In a handler of a body's failure: the failure as a Python error with the
// traceback entry of `function` (a compiled function, or a method bound to
// one), thrown again.
[[noreturn]] void fail_as_body(nb::handle function);
// One level against the recursion limit and the stack that is left, as a
// compiled call enters; RecursionError thrown when there is none.
void enter_body_level();
}  // namespace detail

// Does `work`, the body of the compiled function `function`, in place of a
// call of it, once runs_body has told that the function is the module's own.
// It counts against the recursion limit and a failure carries the function's
// traceback entry, as a call's would. The caller binds and checks the
// arguments as the signature does.
template <class Work>
nb::object as_body(nb::handle function, Work&& work) {
    detail::enter_body_level();
    try {
        nb::object result = work();
        Py_LeaveRecursiveCall();
        return result;
    } catch (...) {
        Py_LeaveRecursiveCall();
        detail::fail_as_body(function);
    }
}

namespace detail {
// `eval(text, globals, locals)` (locals null: the globals), as a signature's
// defaults and annotations are evaluated: constants, names, subscripts and
// lists read directly, any other text compiled once and kept.
nb::object evaluate_text(const char* text, nb::handle globals, nb::handle locals = nb::handle());
// How many texts the evaluation has compiled so far, for the tests that tell
// the direct reading from the compiler's.
std::size_t compiled_texts() noexcept;
// Enters a compiled function with positional arguments only, skipping the
// interpreter's call protocol. Binding, checks and traceback are those of any
// call.
nb::object call_compiled(nb::handle function, PyObject* const* args, std::size_t count);
}  // namespace detail

}  // namespace tessam
