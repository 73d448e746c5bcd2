"""The short roads of compiled code to methods and attributes: taken while nothing was replaced, never past a
replacement, with the interpreter's answer either way."""
import gc
import os
import subprocess
import sys
import textwrap

import pytest

from tests.support import probe

_probe = probe()

# A plain class keeps its instances' attributes inline; an OrderedDict subclass keeps them in a dict of its own.
METERS = [_probe.Meter, _probe.LedgerMeter]

# The tests that count the reads and stores of a plain class's inline values, or of a dict that a plain
# instance keeps in its place, tell which road ran: a build without the short roads into the
# interpreter's internals takes the generic road there, which these tests do not count.
counts_the_inline_road = pytest.mark.skipif(
    not _probe.internals()["inline_values"],
    reason="this build takes no short road into a plain class's inline values (TESSAM_SHORT_ROADS=OFF), "
           "so which road ran is not what it counts")


def counted(road, action):
    """The result of `action()` and how often it took the short road of that kind."""
    before = _probe.direct_roads()[road]
    result = action()
    return result, _probe.direct_roads()[road] - before


def fresh(cls):
    """A subclass of its own, so that a test may change it, with one instance."""
    subclass = type("Fresh", (cls,), {})
    return subclass, subclass(1.5)


@pytest.mark.parametrize("cls", METERS)
def test_a_call_of_our_own_method_enters_its_body_directly(cls):
    meter = cls(1.5)
    result, calls = counted("calls", lambda: _probe.call_method(meter, "_tally", 2, "x"))
    assert result == meter._tally(2, "x") == ("tally", 3.5, "x")
    assert calls == 1
    assert _probe.own_or_called(meter) == ("direct", ("tally", 2.5, None))


@pytest.mark.parametrize("values", [("1",), (1, 2), (1, "a", 3)], ids=["float", "str", "count"])
def test_the_direct_call_binds_and_checks_as_any_call(values):
    meter = _probe.Meter(1.5)
    with pytest.raises(TypeError) as direct:
        _probe.call_method(meter, "_tally", *values)
    with pytest.raises(TypeError) as generic:
        meter._tally(*values)
    assert str(direct.value) == str(generic.value)


def override_in_subclass(cls, meter):
    class Override(cls):
        def _tally(self, step=1, label=None):
            return ("override", step, label)
    return Override(1.5)


def assign_on_class(cls, meter):
    cls._tally = lambda self, step=1, label=None: ("assigned", step, label)
    return meter


def shadow_on_instance(cls, meter):
    meter._tally = lambda step=1, label=None: ("instance", step, label)
    return meter


def add_property(cls, meter):
    cls._tally = property(lambda self: lambda step=1, label=None: ("property", step, label))
    return meter


def add_static_method(cls, meter):
    cls._tally = staticmethod(lambda step=1, label=None: ("static", step, label))
    return meter


def custom_getattribute(cls, meter):
    class Intercepting(cls):
        def __getattribute__(self, name):
            if name == "_tally":
                return lambda step=1, label=None: ("getattribute", step, label)
            return super().__getattribute__(name)
    return Intercepting(1.5)


def another_compiled_function(cls, meter):
    cls._tally = _probe.other_tally
    return meter


@pytest.mark.parametrize("cls", METERS)
@pytest.mark.parametrize("replace, tag", [
    (override_in_subclass, "override"), (assign_on_class, "assigned"), (shadow_on_instance, "instance"),
    (add_property, "property"), (add_static_method, "static"), (custom_getattribute, "getattribute"),
    (another_compiled_function, "other"),
])
def test_a_replaced_method_is_the_one_called(cls, replace, tag):
    subclass, meter = fresh(cls)
    assert _probe.own_or_called(meter)[0] == "direct"  # the first use, before the replacement
    meter = replace(subclass, meter)
    assert _probe.call_method(meter, "_tally", 2, "x") == meter._tally(2, "x") == (tag, 2, "x")
    assert _probe.own_or_called(meter) == ("called", (tag, 1, None))


def test_a_replaced_method_of_an_app_subclass_leaves_the_class_its_own():
    subclass, meter = fresh(_probe.Meter)
    subclass._tally = lambda self, step=1, label=None: ("assigned", step, label)
    assert _probe.own_or_called(meter)[0] == "called"
    assert _probe.own_or_called(_probe.Meter(1.5))[0] == "direct"
    del subclass._tally
    assert _probe.own_or_called(meter)[0] == "direct"


# --- Attributes. Each case makes an object and may change its class after a first read or store; the
# interpreter's own getattr / setattr on a twin object is the expected answer.

def untouched(cls, meter):
    return meter


def read_only_property(cls, meter):
    cls._reading = property(lambda self: "from property")
    return meter


def property_with_setter(cls, meter):
    cls._reading = property(lambda self: ("got", self.__dict__.get("stored")),
                            lambda self, value: self.__dict__.__setitem__("stored", ("set", value)))
    return meter


def intercepting_subclass(cls, meter):
    class Intercepting(cls):
        def __getattribute__(self, name):
            return ("getattribute", name) if name == "_reading" else super().__getattribute__(name)

        def __setattr__(self, name, value):
            super().__setattr__(name, ("setattr", value))
    return Intercepting(1.5)


def slot_in_subclass(cls, meter):
    class Slotted(cls):
        __slots__ = ("_reading",)
    return Slotted(1.5)


def class_attribute_only(cls, meter):
    cls._reading = "class value"
    del meter._reading
    return meter


@counts_the_inline_road
@pytest.mark.parametrize("cls", METERS)
@pytest.mark.parametrize("change, short_read, short_store", [
    (untouched, True, True), (read_only_property, False, False), (property_with_setter, False, False),
    (intercepting_subclass, False, False), (slot_in_subclass, False, False), (class_attribute_only, False, True),
])
def test_attribute_reads_and_stores_answer_as_the_interpreter(cls, change, short_read, short_store):
    def make():
        subclass, meter = fresh(cls)
        # The first use, before the change.
        assert _probe.get_own(meter, "_reading") == 1.5
        _probe.set_own(meter, "_reading", 1.5)
        return change(subclass, meter)

    own, twin = make(), make()
    # Attributes kept inline are read and written by the interpreter's own generic protocol.
    plain_dict = cls is _probe.LedgerMeter

    def outcome(action):
        try:
            return action()
        except AttributeError as error:
            return ("AttributeError", str(error))

    (read, inline_reads), reads = counted("reads", lambda: counted(
        "inline_reads", lambda: outcome(lambda: _probe.get_own(own, "_reading"))))
    assert read == outcome(lambda: twin._reading)
    assert reads == (1 if plain_dict and short_read else 0)
    # A plain class's inline attribute is read in its place, as the interpreter's specialised read takes it.
    assert inline_reads == (1 if not plain_dict and short_read else 0)

    (stored, inline_stores), stores = counted("stores", lambda: counted(
        "inline_stores", lambda: outcome(lambda: _probe.set_own(own, "_reading", 7.5))))
    assert stored == outcome(lambda: setattr(twin, "_reading", 7.5))
    assert stores == (1 if plain_dict and short_store else 0)
    assert inline_stores == (1 if not plain_dict and short_store else 0)
    assert vars(own) == vars(twin)
    assert outcome(lambda: own._reading) == outcome(lambda: twin._reading)


@pytest.mark.parametrize("cls", METERS)
def test_a_method_read_as_an_attribute_is_bound_unless_the_instance_shadows_it(cls):
    meter = cls(1.5)
    assert _probe.get_own(meter, "_tally") == meter._tally
    meter._tally = "shadow"
    assert _probe.get_own(meter, "_tally") == "shadow"


@pytest.mark.parametrize("cls", METERS)
def test_a_missing_attribute_and_a_getattr_hook(cls):
    meter = cls(1.5)
    with pytest.raises(AttributeError) as own:
        _probe.get_own(meter, "missing")
    with pytest.raises(AttributeError) as plain:
        meter.missing
    assert (str(own.value), own.value.name, own.value.obj) == (str(plain.value), "missing", meter)

    class Hooked(cls):
        def __getattr__(self, name):
            return ("hook", name)
    assert _probe.get_own(Hooked(1.5), "missing") == ("hook", "missing")


@pytest.mark.parametrize("cls", METERS)
def test_a_constructor_keeps_its_arguments_through_the_subclass_rules(cls):
    log = []

    class Converted(cls):
        @property
        def _unit(self):
            return self.__dict__["unit"].upper()

        @_unit.setter
        def _unit(self, value):
            self.__dict__["unit"] = value

    class Watched(Converted):
        def __setattr__(self, name, value):
            log.append(name)
            super().__setattr__(name, value)

    for made in Converted(2, "mm"), Watched(2, "mm"):
        assert (made._reading, made._unit) == (2.0, "MM")
        assert vars(made) == {"_reading": 2.0, "unit": "mm"}
    assert log == ["_reading", "_unit"]
    assert vars(cls(2, "mm")) == {"_reading": 2.0, "_unit": "mm"}


def test_a_dict_replaced_by_a_key_comparison_during_a_read_or_store_is_no_crash():
    # A key of an instance dict that is no string compares by its own code, which may replace the dict; the
    # interpreter's debug allocator makes a use of the freed dict show, in a process of its own.
    script = textwrap.dedent("""
        from tessam import _probe

        class Replacing:
            def __hash__(self):
                return hash("_reading")

            def __eq__(self, other):
                meter.__dict__ = {"_reading": "replaced"}
                return False

        meter = _probe.LedgerMeter(1.5)
        meter.__dict__ = {Replacing(): 1}
        try:
            _probe.get_own(meter, "_reading")
        except AttributeError:
            pass
        meter.__dict__ = {Replacing(): 1}
        _probe.set_own(meter, "_reading", 2.5)
        print(vars(meter))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, PYTHONMALLOC="debug"))
    assert done.returncode == 0, done.stderr
    # The store went into the dict it was looking in, as the interpreter's does.
    assert done.stdout.strip() == "{'_reading': 'replaced'}"


@counts_the_inline_road
def test_a_plain_instance_with_a_dict_of_its_own_is_read_and_written_through_it():
    meter, twin = _probe.Meter(1.5), _probe.Meter(1.5)
    for made in meter, twin:
        vars(made)  # the attributes move from their places into a dict of the instance's own
    (read, inline), reads = counted("reads", lambda: counted("inline_reads", lambda: _probe.get_own(meter, "_reading")))
    assert (read, inline, reads) == (1.5, 0, 1)
    _, stores = counted("stores", lambda: _probe.set_own(meter, "_extra", 2))
    twin._extra = 2
    assert stores == 1 and vars(meter) == vars(twin) == {"_reading": 1.5, "_unit": "m", "_extra": 2}


def test_stores_in_place_keep_the_order_in_which_names_were_first_stored():
    class Twin:
        def __init__(self, reading=0, unit="m"):
            self._reading = float(reading)
            self._unit = unit

    for made in _probe.Meter(1, "mm"), Twin(1, "mm"):
        del made._reading
        made.__init__(3, "cm")  # _reading is stored again, now after _unit
        made._late = True
        assert list(vars(made)) == ["_unit", "_reading", "_late"]
        assert vars(made) == {"_unit": "cm", "_reading": 3.0, "_late": True}


@counts_the_inline_road
def test_a_constructor_stores_in_place_until_the_class_changes():
    class Plain(_probe.Meter):
        pass

    Plain(1, "m")  # the first instance puts the names among the class's shared keys, the generic way
    made, inline = counted("inline_stores", lambda: Plain(2, "mm"))
    assert inline == 2 and vars(made) == {"_reading": 2.0, "_unit": "mm"}
    Plain._unit = property(lambda self: "from property", lambda self, value: self.__dict__.__setitem__("u", value))
    made, inline = counted("inline_stores", lambda: Plain(3, "cm"))
    assert inline == 1  # _reading still in its place; _unit through the property now on the class
    assert vars(made) == {"_reading": 3.0, "u": "cm"} and made._unit == "from property"
    del Plain._unit
    made, inline = counted("inline_stores", lambda: Plain(4, "km"))
    assert inline == 2 and vars(made) == {"_reading": 4.0, "_unit": "km"}


# --- The class call: a class made as every class is, whose __init__ is a compiled function, is instantiated
# without the interpreter's tuple and dict of the arguments; any other class is called as the interpreter calls it.

def made_by_python_init(cls):
    class WithInit(cls):
        def __init__(self, reading=0, unit="m"):
            super().__init__(reading, unit.upper())
    return WithInit


def made_by_new(cls):
    class WithNew(cls):
        def __new__(klass, *args, **kwargs):
            made = super().__new__(klass)
            made.origin = "new"
            return made
    return WithNew


def made_by_metaclass(cls):
    class Meta(type):
        def __call__(klass, *args, **kwargs):
            made = super().__call__(*args, **kwargs)
            made.origin = "meta"
            return made

    return Meta("WithMeta", (cls,), {})


def made_abstract(cls):
    import abc

    class Abstract(cls, metaclass=abc.ABCMeta):
        @abc.abstractmethod
        def missing(self):
            pass
    return Abstract


@pytest.mark.parametrize("make, direct", [
    (lambda cls: cls, True), (lambda cls: type("Sub", (cls,), {}), True), (made_by_python_init, False),
    (made_by_new, False), (made_by_metaclass, False), (made_abstract, False),
])
@pytest.mark.parametrize("args, kwargs", [
    ((), {}), ((2,), {}), ((2, "mm"), {}), ((), {"reading": 2, "unit": "mm"}), ((), {"unit": "mm", "reading": 2}),
    ((2,), {"unit": "mm"}), (("x",), {}), ((1, 2), {}), ((), {"other": 1}), ((1,), {"reading": 2}),
])
def test_a_class_called_on_the_short_road_answers_as_the_class_call(make, direct, args, kwargs):
    cls = make(_probe.Meter)

    def outcome(call):
        try:
            made = call()
        except (TypeError, AttributeError) as error:
            return (type(error), str(error))
        return (type(made), vars(made))

    expected = outcome(lambda: cls(*args, **kwargs))
    got, instances = counted("instances", lambda: outcome(lambda: _probe.instantiate(cls, *args, **kwargs)))
    assert got == expected
    assert instances == (1 if direct else 0)


def test_a_call_with_keywords_binds_as_the_call_by_position():
    # Keywords naming the parameters after the positional values, in order or not, take the positional road:
    # the same values, conversions, checks and errors as the call with them by position.
    meter = _probe.Meter(1.5)
    for step, label in ((2, "x"), (2.5, None)):
        expected = meter._tally(step, label)
        assert meter._tally(step=step, label=label) == meter._tally(label=label, step=step) == expected
        assert _probe.Meter._tally(meter, label=label, step=step) == expected

    def message(call):
        with pytest.raises(TypeError) as caught:
            call()
        return str(caught.value)

    assert message(lambda: meter._tally(label=3, step=2)) == message(lambda: meter._tally(2, 3))
    assert message(lambda: meter._tally(step="2", label="x")) == message(lambda: meter._tally("2", "x"))
    # Any other shape is bound by the keywords' own rules.
    assert "unexpected keyword argument 'steps'" in message(lambda: meter._tally(steps=2))
    assert "got multiple values for argument 'step'" in message(lambda: meter._tally(2, step=3))


# --- A list of attributes read and stored as one: each name as getattr and setattr give it, in order, in its place
# while the class keeps it inline.

NAMES = ("_reading", "_unit")


def outcome_of(action):
    try:
        return action()
    except AttributeError as error:
        return ("AttributeError", str(error))


@counts_the_inline_road
@pytest.mark.parametrize("cls", METERS)
@pytest.mark.parametrize("change, in_place", [
    # The setter's property reads the instance's __dict__, which moves the attributes into a dict of its own.
    (untouched, 2), (read_only_property, 1), (property_with_setter, 0), (intercepting_subclass, 0),
    (slot_in_subclass, 1), (class_attribute_only, 1),
])
def test_a_list_of_attributes_answers_as_each_read_and_store(cls, change, in_place):
    def make():
        subclass, meter = fresh(cls)
        # The first use, before the change, finds the places of the class as it was.
        assert _probe.own_attributes_get(meter, NAMES) == (1.5, "m")
        _probe.own_attributes_set(meter, NAMES, (1.5, "m"))
        return change(subclass, meter)

    own, twin = make(), make()
    read, inline = counted("inline_reads", lambda: outcome_of(lambda: _probe.own_attributes_get(own, NAMES)))
    assert read == outcome_of(lambda: tuple(getattr(twin, name) for name in NAMES))
    # Only a plain class keeps its attributes inline; a read that is not in a place is get_own's, name by name.
    assert inline == (in_place if cls is _probe.Meter else 0)

    def store_twin():
        for name, value in zip(NAMES, (7.5, "km")):
            setattr(twin, name, value)
    assert outcome_of(lambda: _probe.own_attributes_set(own, NAMES, (7.5, "km"))) == outcome_of(store_twin)
    assert vars(own) == vars(twin)
    assert outcome_of(lambda: _probe.own_attributes_get(own, NAMES)) == outcome_of(
        lambda: tuple(getattr(twin, name) for name in NAMES))


def test_a_list_of_attributes_follows_each_class_it_meets():
    class Swapped(_probe.Meter):
        # The same names, first stored in the other order: the class keeps them in other places.
        def __init__(self, reading, unit):
            self._unit = unit
            self._reading = reading

    Swapped(0, "x")
    objects = [_probe.Meter(1, "m"), Swapped(2, "mm"), _probe.Meter(3, "cm"), Swapped(4, "km")]
    for _ in range(2):
        assert [_probe.own_attributes_get(made, NAMES) for made in objects] == [
            (1.0, "m"), (2, "mm"), (3.0, "cm"), (4, "km")]
    _probe.own_attributes_set(objects[1], NAMES, (5, "dm"))
    assert vars(objects[1]) == {"_unit": "dm", "_reading": 5}


@counts_the_inline_road
def test_a_list_of_attributes_of_an_object_with_a_dict_of_its_own_and_a_missing_one():
    meter = _probe.Meter(1.5)
    vars(meter)  # its attributes move from their places into a dict of its own
    (read, inline), reads = counted("reads", lambda: counted(
        "inline_reads", lambda: _probe.own_attributes_get(meter, NAMES)))
    assert (read, inline, reads) == ((1.5, "m"), 0, 2)
    other = _probe.Meter(2.5)
    del other._unit
    assert outcome_of(lambda: _probe.own_attributes_get(other, NAMES)) == outcome_of(lambda: other._unit)


# --- Dicts of known keys: the dict a display of the keys makes, its table of the same size, tracked by the
# collector as the display's is.

@pytest.mark.parametrize("count", range(1, 31))
def test_a_dict_of_known_keys_is_the_dict_of_its_display(count):
    keys = tuple(f"key_{i}" for i in range(count))
    values = tuple(i * 0.5 for i in range(count))
    made = _probe.dict_keys_make(keys, values)
    display = eval("{" + ", ".join(f"{key!r}: {value!r}" for key, value in zip(keys, values)) + "}")
    assert made == display and list(made) == list(display)
    assert sys.getsizeof(made) == sys.getsizeof(display)
    assert gc.is_tracked(made) is gc.is_tracked(display) is False
    made["late"] = 1  # a table of its own, as any dict's
    assert _probe.dict_keys_make(keys, values) == display


@pytest.mark.parametrize("values", [(1, "a"), (1, []), (None, {}), (1, (2, 3)), (1, (2, [])), ([], 2.5)],
                         ids=["atoms", "list", "dict", "tuple of atoms", "tuple with a list", "first"])
def test_a_dict_of_known_keys_is_tracked_as_its_display(values):
    made = _probe.dict_keys_make(("a", "b"), values)
    display = {"a": values[0], "b": values[1]}
    assert made == display
    assert gc.is_tracked(made) is gc.is_tracked(display)
    if isinstance(values[1], (list, dict)) or isinstance(values[0], list):
        assert gc.is_tracked(made)


# --- A class whose calls from anywhere take the class-call road (instantiate_directly): the interpreter's class
# call, type.__call__, is the expected answer.

def direct_meter():
    """A class of its own on the direct road, so that a test may change it."""
    cls = type("Direct", (_probe.Meter,), {})
    _probe.instantiate_directly(cls)
    return cls


DIRECT_CALLS = [
    ((), {}), ((2,), {}), ((2, "mm"), {}), ((), {"reading": 2, "unit": "mm"}), ((), {"unit": "mm", "reading": 2}),
    ((2,), {"unit": "mm"}), (("x",), {}), ((1, 2), {}), ((), {"other": 1}), ((1,), {"reading": 2}), ((1, "m", 3), {}),
]


def made_or_refused(call):
    try:
        made = call()
    except (TypeError, ValueError) as error:
        return (type(error), str(error))
    return (type(made), vars(made))


@pytest.mark.parametrize("cls", [_probe.DirectMeter, direct_meter()], ids=["declared", "given the road later"])
@pytest.mark.parametrize("args, kwargs", DIRECT_CALLS)
def test_a_class_of_the_direct_road_answers_as_the_class_call(cls, args, kwargs):
    got, instances = counted("instances", lambda: made_or_refused(lambda: cls(*args, **kwargs)))
    assert got == made_or_refused(lambda: type.__call__(cls, *args, **kwargs))
    assert instances == 1
    # With keywords from a dict, and by a caller that leaves no room in front of the values.
    assert made_or_refused(lambda: cls(*args, **dict(kwargs))) == got
    if not kwargs:
        assert made_or_refused(lambda: next(map(cls, *([value] for value in args))) if args else cls()) == got


def python_init(self, reading=0, unit="m"):
    self.seen = ("python", reading, unit)


def python_new(cls, *args, **kwargs):
    made = object.__new__(cls)
    made.origin = "new"
    return made


@pytest.mark.parametrize("name, replacement", [
    ("__init__", python_init), ("__init__", _probe.other_tally), ("__new__", staticmethod(python_new)),
    ("__abstractmethods__", frozenset({"_tally"})),
], ids=["a Python __init__", "a compiled __init__ that gives a value", "a __new__", "an abstract method"])
@pytest.mark.parametrize("args", [(), (2, "mm")])
def test_a_class_of_the_direct_road_calls_what_replaced_its_parts(name, replacement, args):
    cls = direct_meter()
    made_or_refused(lambda: cls(*args))  # the first call, before the change
    setattr(cls, name, replacement)
    got, instances = counted("instances", lambda: made_or_refused(lambda: cls(*args)))
    assert got == made_or_refused(lambda: type.__call__(cls, *args))
    # A compiled __init__ is still entered directly, and refused as the class call refuses what it gives.
    assert instances == (1 if replacement is _probe.other_tally else 0)


@pytest.mark.parametrize("make", [lambda cls: type("Sub", (cls,), {}), made_by_python_init, made_by_new,
                                  made_by_metaclass, made_abstract],
                         ids=["plain", "own __init__", "own __new__", "metaclass", "abstract"])
def test_a_subclass_of_a_class_of_the_direct_road_keeps_the_class_call(make):
    cls = make(_probe.DirectMeter)
    got, instances = counted("instances", lambda: made_or_refused(lambda: cls(2, "mm")))
    assert got == made_or_refused(lambda: type(cls).__call__(cls, 2, "mm"))
    assert instances == 0


def test_the_direct_road_gives_back_the_callers_values():
    # Each call gives back what it holds, made or refused, with room in front of the values or without.
    cls, unit = _probe.DirectMeter, "unit of its own"
    gc.collect()  # subclasses that earlier tests left behind hold the class too
    before = (sys.getrefcount(cls), sys.getrefcount(unit))
    for i in range(1000):
        cls(i, unit)
        next(map(cls, [i], [unit]))
        with pytest.raises(TypeError):
            cls(i, unit, 3)
    gc.collect()
    assert (sys.getrefcount(cls), sys.getrefcount(unit)) == before
