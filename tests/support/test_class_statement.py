"""Class statements made in C++ give the classes a Python class statement gives."""
import abc
import enum
import inspect

import pytest

from tests.support import probe

_probe = probe()
Rectangle, Shape = _probe.Rectangle, _probe.Shape


def test_classes_bases_and_metaclass():
    assert type(Shape) is abc.ABCMeta and Shape.__bases__ == (abc.ABC,)
    assert Rectangle.__mro__ == (Rectangle, Shape, abc.ABC, object)
    assert (Rectangle.__module__, Rectangle.__qualname__, Rectangle.__doc__) == (
        "tessam._probe", "Rectangle", "A rectangle of a width and a height.")
    assert Rectangle.__init__.__qualname__ == "Rectangle.__init__"
    assert str(inspect.signature(Rectangle)) == "(width: float, height: float, *, label: str = 'rectangle')"


def test_abstract_members():
    assert Shape.__abstractmethods__ == frozenset({"area"})
    assert Shape.area.__isabstractmethod__
    with pytest.raises(TypeError, match="Can't instantiate abstract class Shape with abstract method area"):
        Shape()

    class Incomplete(Shape):
        pass

    class Complete(Shape):
        @property
        def area(self):
            return 2.0

    with pytest.raises(TypeError, match="abstract method area"):
        Incomplete()
    assert Complete().describe().endswith("of area 2.0")

    class Reaching(Shape):
        @property
        def area(self):
            return super().area

    with pytest.raises(NotImplementedError, match="Shape.area is abstract"):
        Reaching().area


def test_methods_properties_and_descriptors():
    r = Rectangle(2, 3)
    assert (r.area, r.label, r.kind) == (6.0, "rectangle", Rectangle.Kind.OBLONG)
    assert type(r._width) is float
    r.label = "named"
    assert r.label == "named"
    with pytest.raises(TypeError, match="^Expected unicode, got int$"):
        r.label = 5
    with pytest.raises(AttributeError):
        r.area = 1
    square = Rectangle.square(2)
    assert type(square) is Rectangle and square.kind is Rectangle.Kind.SQUARE
    assert Rectangle.unit_area() == 1.0 and r.unit_area() == 1.0
    assert Rectangle.area.__doc__ == "The area, width times height."
    with pytest.raises(ValueError, match="should be positive"):
        Rectangle(0, 1)


def test_app_subclass_of_a_compiled_class():
    class Labelled(Rectangle):
        def __init__(self, side, **kwargs):
            super().__init__(side, side, **kwargs)

        @property
        def area(self):
            return super().area * 10

    shape = Labelled(2, label="app")
    assert (shape.area, shape.label, shape.kind) == (40.0, "app", Rectangle.Kind.SQUARE)

    class Plain(Rectangle):
        pass

    assert type(Plain.square(1)) is Plain  # class methods bind to the subclass


def test_nested_enumeration():
    Kind = Rectangle.Kind
    assert issubclass(Kind, str) and issubclass(Kind, enum.Enum) and type(Kind) is enum.EnumMeta
    assert Kind.__qualname__ == "Rectangle.Kind" and Kind.__module__ == "tessam._probe"
    assert list(Kind) == [Kind.SQUARE, Kind.OBLONG]
    assert Kind("square") is Kind.SQUARE and Kind.SQUARE == "square"
    assert repr(Kind.OBLONG) == "<Kind.OBLONG: 'oblong'>"
    assert Kind.SQUARE.describe() == "a square rectangle"


def test_module_globals_are_read_at_call_time(monkeypatch):
    class Other:
        class Kind:
            SQUARE, OBLONG = "patched square", "patched oblong"

    monkeypatch.setattr(_probe, "Rectangle", Other)
    assert Rectangle(1, 1).kind == "patched square"
    assert _probe.lookup("Rectangle") is Other
    assert _probe.lookup("len") is len
    with pytest.raises(NameError, match="name 'missing' is not defined"):
        _probe.lookup("missing")


def test_integer_enumeration_and_custom_metaclass():
    Level = _probe.Level
    assert issubclass(Level, enum.IntEnum) and list(Level) == [Level.LOW, Level.HIGH]
    assert Level.DEFAULT is Level.LOW and Level(2) is Level.HIGH and Level.HIGH + 1 == 3
    assert type(_probe.Form).__name__ == "_OrderedClass"
    assert _probe.Form.__fields__ == ["width", "_hidden", "height"]


def test_super_in_a_compiled_method_follows_the_mro():
    square = _probe.Square(2)
    assert (square.area, square.label, square.kind) == (4.0, "square", Rectangle.Kind.SQUARE)

    class Mixin(Rectangle):
        def __init__(self, width, height, *, label):
            self.seen = label
            super().__init__(width, height, label=label)

    class Both(_probe.Square, Mixin):  # Square's super() now leads to Mixin
        pass

    both = Both(3, label="b")
    assert both.seen == "b" and both.area == 9.0


@pytest.mark.parametrize("first", [None, 1, "square", Rectangle])
def test_super_of_a_method_called_unbound_with_a_foreign_first_argument(first):
    with pytest.raises(TypeError, match=r"^super\(type, obj\): obj must be an instance or subtype of type$"):
        _probe.Square.__init__(first, 2)


class _Recording(type):
    """A metaclass whose namespace and class keep the keywords of the statement."""
    @classmethod
    def __prepare__(mcs, name, bases, **keywords):
        return {"prepared_with": keywords}

    def __new__(mcs, name, bases, namespace, **keywords):
        return super().__new__(mcs, name, bases, namespace)

    def __init__(cls, name, bases, namespace, **keywords):
        super().__init__(name, bases, namespace)


class _Other(type):
    pass


class _Stand:
    """A base that stands in for others, as typing's generics do."""
    def __init__(self, entries):
        self.entries = entries

    def __mro_entries__(self, bases):
        return self.entries


def class_statement(name, bases, metaclass=None, keywords=None):
    """What a Python class statement of those bases and keywords gives, or its failure."""
    keywords = dict(keywords or {})
    if metaclass is not None:
        keywords["metaclass"] = metaclass
    namespace = {"bases": bases, "keywords": keywords}
    try:
        exec(f"class {name}(*bases, **keywords):\n    'A class made at a call.'", namespace)
    except Exception as error:  # noqa: BLE001 - the failure is what is compared
        return type(error), str(error)
    return namespace[name]


def made_class(name, bases, metaclass=None, keywords=None):
    try:
        return _probe.make_class(name, bases, metaclass, dict(keywords or {}))
    except Exception as error:  # noqa: BLE001
        return type(error), str(error)


def shape_of(cls):
    if isinstance(cls, tuple):
        return cls
    return (type(cls), cls.__bases__, cls.__dict__.get("__orig_bases__"), cls.__doc__,
            cls.__dict__.get("prepared_with"), getattr(cls, "__parameters__", None))


T = __import__("typing").TypeVar("T")
Left = _Recording("Left", (), {})
Right = _Other("Right", (), {})
STATEMENTS = {
    "no bases": ((), None, None),
    "a generic base": ((__import__("typing").Generic[T],), None, None),
    "a base standing in for two": ((_Stand((int, abc.ABC)),), None, None),
    "a base standing in for none": ((_Stand(()),), None, None),
    "__mro_entries__ not a tuple": ((_Stand([int]),), None, None),
    "the metaclass of a base and keywords": ((Left,), None, {"colour": "red"}),
    "a metaclass given, derived from the bases'": ((Left,), type, {"size": 2}),
    "metaclasses in conflict": ((Left, Right), None, None),
    "a metaclass that is a function": ((int,), lambda name, bases, ns: (name, bases, ns["__doc__"]), None),
}


@pytest.mark.parametrize("case", STATEMENTS)
def test_a_class_statement_is_prepared_as_the_interpreter_prepares_it(case):
    bases, metaclass, keywords = STATEMENTS[case]
    name = "Made_" + case.replace(" ", "_").replace("'", "").replace(",", "").replace("_", "")
    expected = class_statement(name, bases, metaclass, keywords)
    got = made_class(name, bases, metaclass, keywords)
    if callable(metaclass) and not isinstance(metaclass, type):
        assert got == expected
    else:
        assert shape_of(got) == shape_of(expected)


def test_a_class_statement_runs_no_python_frame_of_its_own():
    called = []
    def profile(frame, event, arg):
        if event == "call":
            called.append(frame.f_code.co_qualname)
    __import__("sys").setprofile(profile)
    try:
        _probe.make_class("Framed", (abc.ABC,), None, {})
    finally:
        __import__("sys").setprofile(None)
    # ABCMeta's own __new__ is Python; what prepares the statement is not.
    assert [name for name in called if not name.startswith("ABCMeta.")] == []
    assert "ABCMeta.__new__" in called
