"""Each compiled module's own import cost beside that of a plain Python twin with the same classes and members.

Run by hand, after installing the package:

    python benchmarks/import_benchmark.py [--repeat 15] [--show-twin] [module ...]

For each module (default: every compiled module of the package, the stand-ins among them), a fresh interpreter
imports it and lists the modules that came in with it (its dependencies, in the order they came), then writes
its plain twin: a .py file with the same module-level names, made from the module as imported. Imports of the
same dependencies; classes with the same bases, metaclass and documentation; every function, method, class
method, static method and property a `def` of the same parameters (the same defaults and annotations, as
expressions evaluated at the definition, as the compiled side evaluates its own) and the same docstring;
class attributes and constants as literals where they are plain values, as expressions where they name
something (an enumeration member, a class, typing's generics with forward references as their texts);
nested classes nested; a method that a decorator of the module wrapped (a memo) stands as the method itself. The twin is byte-compiled (`py_compile`)
and imported from a temporary folder under another name.

Then fresh interpreters, the two sides in turn (the order reversed every other round), each import the same
dependencies and then the module or its twin, timed alone on CPU time (`time.process_time`): what the import
costs beyond its dependencies, its own cost. The table gives the best of `--repeat` runs of each side and the
ratio compiled over twin (at most 2 is the aim).

The twin must carry what the module carries: the script counts classes, functions (properties' accessors
among them) and docstrings on both sides, walked alike, and refuses to time a twin whose counts differ. A
value that no expression reproduces is written as None and counted in the last column ('stand-in').
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

MODULES = [
    "tessam.errors", "tessam.core", "tessam.geometry", "tessam.entiqa", "tessam._vendor.filetype", "tessam.views",
    "tessam.parametrization", "tessam.result", "tessam.geo", "tessam.external.external_program",
    "tessam.external.framix.object", "tessam.external.framix.framix", "tessam.external.sectura.objects",
    "tessam.external.sectura.sectura", "tessam.external.pilora", "tessam.external.strukel",
    "tessam.external.spreadsheet", "tessam.external.excel", "tessam.external.sedvora", "tessam.external.robot",
    "tessam.external.dravik", "tessam.external.wallora", "tessam.external.slopera", "tessam.external.kelvora",
    "tessam.external.word", "tessam.external.plavex", "tessam.external.dynamo",
]

# Run in a fresh interpreter: import the module, list what came with it, write its twin's source, count both.
WRITE_TWIN = r'''
import ast, enum, inspect, json, re, sys, types
import importlib
module = importlib.import_module(MODULE)

SKIP_MODULE = {"__name__", "__doc__", "__file__", "__loader__", "__spec__", "__package__", "__builtins__",
               "__cached__", "__path__", "__nanobind_internals__"}
stand_ins = []
lines = []
counts = {"classes": 0, "functions": 0, "docstrings": 0}


def literal(value):
    try:
        text = repr(value)
        if type(value) in (float,) and value != value:
            return None
        if ast.literal_eval(text) == value and type(ast.literal_eval(text)) is type(value):
            return text
    except Exception:
        pass
    return None


def is_function(value):
    return isinstance(value, types.FunctionType) or type(value).__name__ == "function"


def own(value):
    return getattr(value, "__module__", None) == MODULE


hidden_imports = {}
visible = {"__builtins__": __builtins__}  # the module's names bound so far, as the twin's body sees them


def hidden_modules(text):
    alias = text.split(".")[0]
    if alias.startswith("_twin_") and alias in hidden_imports:
        return {alias: sys.modules[hidden_imports[alias]]}
    return {}


def evaluates_to(text, value, local):
    try:
        found = eval(text, {**visible, **hidden_modules(text)}, dict(local))
    except Exception:
        return False
    if found is value:
        return True
    try:
        return type(found) is type(value) and bool(found == value)
    except Exception:
        return False


def name_for(value, scope):
    """A name or dotted path that the twin's definition reads to find `value`, or None."""
    if isinstance(value, type) and value.__module__ == "builtins":
        return value.__qualname__
    for candidate in candidate_names(value, scope):
        if evaluates_to(candidate, value, scope[-1][1] if scope else {}):
            return candidate
    return None


def candidate_names(value, scope):
    qualname = getattr(value, "__qualname__", None)
    if own(value) and qualname:
        for outer, _ in reversed(scope):
            if qualname.startswith(outer + "."):
                yield qualname[len(outer) + 1:]
        yield qualname
    for name, bound in vars(module).items():
        if bound is value:
            yield name
    if qualname and "." not in qualname:
        for name, bound in vars(module).items():
            if isinstance(bound, types.ModuleType) and getattr(bound, qualname, None) is value:
                yield f"{name}.{qualname}"
    source = getattr(value, "__module__", None)
    if qualname and source in sys.modules and not own(value):
        # Bound nowhere in the module: the twin imports its module under a name of its own.
        alias = "_twin_" + source.replace(".", "_")
        hidden_imports[alias] = source
        yield f"{alias}.{qualname}"


def expression(value, scope):
    """The text of an expression giving `value` where the twin defines it, or None."""
    text = literal(value)
    if text is not None:
        return text
    if isinstance(value, enum.Enum):
        owner = name_for(type(value), scope)
        if owner is not None and evaluates_to(f"{owner}.{value.name}", value, scope[-1][1] if scope else {}):
            return f"{owner}.{value.name}"
        return None
    if isinstance(value, (type, types.FunctionType, types.ModuleType)) or is_function(value):
        return name_for(value, scope)
    # typing's generics and unions: their repr with the names as the module binds them
    text = repr(value)
    spelled = {f"{bound.__module__}.{bound.__qualname__}": name for name, bound in vars(module).items()
               if isinstance(bound, type) and bound.__module__ != "builtins"}
    outers = [outer for outer, _ in reversed(scope)]

    def respell(found):
        word = found.group(0)
        if word.startswith(MODULE + "."):
            word = word[len(MODULE) + 1:]
            for outer in outers:
                if word.startswith(outer + "."):
                    return word[len(outer) + 1:]
            return word
        return spelled.get(word, word)
    text = re.sub(r"ForwardRef\(('[^']*')(, module='[^']*')?\)", lambda found: found.group(1), text)
    text = re.sub(r"(?<!')\b[A-Za-z_][\w.]*", respell, text)
    text = text.replace("typing.", "").replace("NoneType", "None")
    if evaluates_to(text, value, scope[-1][1] if scope else {}):
        return text
    return None


def value_text(value, scope, where):
    text = expression(value, scope)
    if text is None:
        stand_ins.append(where)
        return "None"
    return text


def parameters_text(function, scope):
    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError):
        return "(*args, **kwargs)"
    where = getattr(function, "__qualname__", "?")
    parts = []
    seen_keyword_only = False
    last_kind = None
    for parameter in signature.parameters.values():
        kind = parameter.kind
        if last_kind == inspect.Parameter.POSITIONAL_ONLY and kind != kind.POSITIONAL_ONLY:
            parts.append("/")
        if kind == kind.KEYWORD_ONLY and not seen_keyword_only:
            seen_keyword_only = True
            parts.append("*")
        if kind == kind.VAR_POSITIONAL:
            seen_keyword_only = True
        text = {kind.VAR_POSITIONAL: "*", kind.VAR_KEYWORD: "**"}.get(kind, "") + parameter.name
        if parameter.annotation is not parameter.empty:
            text += ": " + value_text(parameter.annotation, scope, f"{where}({parameter.name}: ...)")
        if parameter.default is not parameter.empty:
            text += (" = " if parameter.annotation is not parameter.empty else "=") + value_text(
                parameter.default, scope, f"{where}({parameter.name}=...)")
        parts.append(text)
        last_kind = kind
    if last_kind == inspect.Parameter.POSITIONAL_ONLY:
        parts.append("/")
    text = "(" + ", ".join(parts) + ")"
    if signature.return_annotation is not signature.empty:
        text += " -> " + value_text(signature.return_annotation, scope, f"{where}() -> ...")
    return text


def emit_def(indent, name, function, scope, decorators=()):
    counts["functions"] += 1
    for decorator in decorators:
        lines.append(f"{indent}@{decorator}")
    lines.append(f"{indent}def {name}{parameters_text(function, scope)}:")
    doc = function.__doc__
    if doc is not None:
        counts["docstrings"] += 1
        lines.append(f"{indent}    {doc!r}")
    else:
        lines.append(f"{indent}    ...")


def abstract(function):
    return bool(getattr(function, "__isabstractmethod__", False))


def machinery_keys(cls):
    """What the metaclass puts into a class namespace of its own accord: an empty class of its kind has it."""
    try:
        made = types.new_class("_Empty", cls.__bases__, {"metaclass": type(cls)})
        return set(vars(made))
    except Exception:
        return {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__"}


def emit_class(indent, cls, scope):
    counts["classes"] += 1
    bases = [value_text(base, scope, f"{cls.__qualname__} base") for base in cls.__orig_bases__] \
        if "__orig_bases__" in vars(cls) else \
        [value_text(base, scope, f"{cls.__qualname__} base") for base in cls.__bases__ if base is not object]
    derived = type
    for base in cls.__bases__:
        if isinstance(type(base), type) and issubclass(type(base), derived):
            derived = type(base)
    if type(cls) is not derived:
        bases.append("metaclass=" + value_text(type(cls), scope, f"{cls.__qualname__} metaclass"))
    lines.append(f"{indent}class {cls.__name__}({', '.join(bases)}):")
    inner = indent + "    "
    start = len(lines)
    if cls.__dict__.get("__doc__") is not None:
        counts["docstrings"] += 1
        lines.append(f"{inner}{cls.__doc__!r}")
    namespace = {}
    scope = scope + [(cls.__qualname__, namespace)]
    skip = machinery_keys(cls) | {"__module__", "__qualname__", "__doc__", "__orig_bases__", "__abstractmethods__",
                                  "_abc_impl", "__dict__", "__weakref__", "__slotnames__"}
    members = dict(vars(cls))
    if isinstance(cls, enum.EnumMeta):
        items = [(name, member) for name, member in cls._member_map_.items()]
        items += [(name, value) for name, value in members.items()
                  if name not in skip and name not in cls._member_map_]
    else:
        items = [(name, value) for name, value in members.items() if name not in skip]
    for name, value in items:
        emit_member(inner, cls, name, value, scope)
        namespace[name] = value
    if len(lines) == start:
        lines.append(f"{inner}...")


def decoration(value, name, scope):
    """(decorator, function) when `value` is what a decorator of the module made of a function of ours, which
    its closure holds: `@_memoize def name(...)`."""
    if not is_function(value) or ".<locals>." not in value.__qualname__:
        return None
    for cell in value.__closure__ or ():
        try:
            inner = cell.cell_contents
        except ValueError:
            continue
        if is_function(inner) and own(inner) and inner.__name__ == name:
            decorator = value.__qualname__.split(".<locals>.")[0]
            found = visible.get(decorator)
            if found is not None and getattr(found, "__qualname__", None) == decorator:
                return decorator, inner
    return None


def emit_member(indent, cls, name, value, scope):
    if isinstance(cls, enum.EnumMeta) and isinstance(value, cls):
        lines.append(f"{indent}{name} = {value_text(value._value_, scope, f'{cls.__qualname__}.{name}')}")
        return
    if isinstance(value, staticmethod):
        function = value.__func__
        emit_def(indent, name, function, scope, ["staticmethod"] + (["_twin_abstract"] if abstract(function) else []))
    elif isinstance(value, classmethod):
        function = value.__func__
        emit_def(indent, name, function, scope, ["classmethod"] + (["_twin_abstract"] if abstract(function) else []))
    elif isinstance(value, property):
        getter = value.fget
        emit_def(indent, name, getter, scope, ["property"] + (["_twin_abstract"] if abstract(getter) else []))
        if value.fset is not None:
            emit_def(indent, name, value.fset, scope, [f"{name}.setter"])
        if value.fdel is not None:
            emit_def(indent, name, value.fdel, scope, [f"{name}.deleter"])
        if value.__doc__ != getter.__doc__:
            stand_ins.append(f"{cls.__qualname__}.{name} (a property's own doc)")
    elif is_function(value) and own(value) and value.__name__ == name:
        emit_def(indent, name, value, scope, ["_twin_abstract"] if abstract(value) else [])
    elif isinstance(value, type) and own(value) and value.__qualname__ == f"{cls.__qualname__}.{name}":
        emit_class(indent, value, scope)
    elif (decorated := decoration(value, name, scope)) is not None:
        # The twin's decorator is a stub of the same parameters, which makes nothing of what it is given:
        # the function stands undecorated.
        emit_def(indent, name, decorated[1], scope)
    else:
        lines.append(f"{indent}{name} = {value_text(value, scope, f'{cls.__qualname__}.{name}')}")


# The module's own names in the order they were bound.
if module.__doc__ is not None:
    counts["docstrings"] += 1
    lines.append(repr(module.__doc__))
lines.append("from abc import abstractmethod as _twin_abstract")
for name, value in list(vars(module).items()):
    if name in SKIP_MODULE:
        continue
    if isinstance(value, types.ModuleType):
        if value.__name__.split(".")[-1] == name and "." not in name and value.__name__ == name:
            lines.append(f"import {name}")
        else:
            lines.append(f"import {value.__name__} as {name}")
    elif isinstance(value, type) and own(value) and value.__qualname__ == name:
        emit_class("", value, [])
    elif is_function(value) and own(value) and value.__qualname__ == name:
        emit_def("", name, value, [])
    elif isinstance(value, type) or callable(value) and hasattr(value, "__qualname__"):
        source, qualname = getattr(value, "__module__", None), getattr(value, "__qualname__", "")
        if source and "." not in qualname and source != MODULE and \
                getattr(sys.modules.get(source), qualname, None) is value:
            lines.append(f"from {source} import {qualname} as {name}")
        else:
            lines.append(f"{name} = {value_text(value, [], name)}")
    else:
        lines.append(f"{name} = {value_text(value, [], name)}")
    visible[name] = value

lines[1:1] = [f"import {source} as {alias}" for alias, source in hidden_imports.items()]
print(json.dumps({"source": "\n".join(lines) + "\n", "counts": counts,
                  "stand_ins": stand_ins}))
'''

# Run in a fresh interpreter: the modules that importing the module brings in, in the order they came.
LIST_DEPENDENCIES = r'''
import json, sys
before = set(sys.modules)
import importlib
importlib.import_module(MODULE)
print(json.dumps([name for name in sys.modules if name not in before and name != MODULE]))
'''

# The start of each fresh interpreter below: the twins' folder on the path, then the dependencies.
AFTER_DEPENDENCIES = r'''
import importlib, sys
sys.path.insert(0, FOLDER)
for name in DEPENDENCIES:
    try:
        importlib.import_module(name)
    except Exception:
        pass  # a module that exists only as another's attribute, or whose parent brought it already
'''

# Run in a fresh interpreter on the twin, imported as the timing imports it: the counts walked the same way.
COUNT_TWIN = AFTER_DEPENDENCIES + r'''
import json, types
twin = importlib.import_module(TWIN)
counts = {"classes": 0, "functions": 0, "docstrings": 1 if twin.__doc__ is not None else 0}
def walk(cls):
    counts["classes"] += 1
    counts["docstrings"] += cls.__dict__.get("__doc__") is not None
    for name, value in vars(cls).items():
        if isinstance(value, (staticmethod, classmethod)):
            value = value.__func__
        if isinstance(value, property):
            for accessor in (value.fget, value.fset, value.fdel):
                if accessor is not None:
                    counts["functions"] += 1
                    counts["docstrings"] += accessor.__doc__ is not None
        elif isinstance(value, types.FunctionType) and value.__module__ == TWIN:
            counts["functions"] += 1
            counts["docstrings"] += value.__doc__ is not None
        elif isinstance(value, type) and value.__module__ == TWIN and value.__qualname__ == f"{cls.__qualname__}.{name}":
            walk(value)
for name, value in vars(twin).items():
    if isinstance(value, type) and value.__module__ == TWIN and value.__qualname__ == name:
        walk(value)
    elif isinstance(value, types.FunctionType) and value.__module__ == TWIN and value.__qualname__ == name:
        counts["functions"] += 1
        counts["docstrings"] += value.__doc__ is not None
print(json.dumps(counts))
'''

# Run in a fresh interpreter: the dependencies, then the module (or its twin) timed alone.
TIME_IMPORT = AFTER_DEPENDENCIES + r'''
import time
start = time.process_time()
importlib.import_module(TARGET)
print(time.process_time() - start)
'''


def run(code, **names):
    prelude = "".join(f"{name} = {value!r}\n" for name, value in names.items())
    done = subprocess.run([sys.executable, "-c", prelude + code], capture_output=True, text=True)
    if done.returncode:
        sys.exit(done.stderr)
    return done.stdout.strip().splitlines()[-1]


def write_twin(module, folder):
    """The twin of `module` byte-compiled in `folder`: its import name, the dependencies, the counts."""
    import py_compile
    made = json.loads(run(WRITE_TWIN, MODULE=module))
    made["dependencies"] = json.loads(run(LIST_DEPENDENCIES, MODULE=module))
    twin = "_twin_" + module.replace(".", "_")
    path = os.path.join(folder, twin + ".py")
    with open(path, "w", encoding="utf-8") as file:
        file.write(made["source"])
    py_compile.compile(path, doraise=True)
    return twin, path, made


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--show-twin", action="store_true", help="print each twin's source")
    parser.add_argument("modules", nargs="*", default=MODULES)
    options = parser.parse_args(argv)

    print(f"import: {options.repeat} fresh interpreters per side, in turns; Python {sys.version.split()[0]}")
    print("own cost: the import after its dependencies, best of the runs, CPU ms")
    print(f"{'module':<34}{'classes':>8}{'funcs':>7}{'docs':>6}{'compiled':>10}{'twin':>8}{'ratio':>7}"
          f"{'stand-in':>9}")
    with tempfile.TemporaryDirectory() as folder:
        for module in options.modules:
            twin, path, made = write_twin(module, folder)
            if options.show_twin:
                with open(path, encoding="utf-8") as file:
                    print(file.read())
            dependencies = made["dependencies"]
            counted = json.loads(run(COUNT_TWIN, FOLDER=folder, DEPENDENCIES=dependencies, TWIN=twin))
            if counted != made["counts"]:
                sys.exit(f"{module}: the twin carries {counted}, the module {made['counts']}")
            sides = {"compiled": [], "twin": []}
            targets = {"compiled": module, "twin": twin}
            for round_ in range(options.repeat):
                order = list(sides) if round_ % 2 == 0 else list(reversed(sides))
                for side in order:
                    seconds = run(TIME_IMPORT, FOLDER=folder, DEPENDENCIES=dependencies, TARGET=targets[side])
                    sides[side].append(float(seconds) * 1e3)
            compiled, plain = min(sides["compiled"]), min(sides["twin"])
            counts = made["counts"]
            ratio = compiled / plain if plain > 0 else float("inf")
            print(f"{module:<34}{counts['classes']:>8}{counts['functions']:>7}{counts['docstrings']:>6}"
                  f"{compiled:>10.2f}{plain:>8.2f}{ratio:>7.2f}{len(made['stand_ins']):>9}", flush=True)
            for where in made["stand_ins"]:
                print(f"    stand-in None: {where}")


if __name__ == "__main__":
    main()
