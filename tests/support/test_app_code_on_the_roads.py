"""App code that runs in the middle of the short roads: what it changes is what the roads then do.

A compiled constructor stores its attributes in the places a plain class keeps them. The app's code
that such a store runs (a subclass's property setter) may call the same constructor again, for the
first time, with lists of names it has not met yet; and a class attribute's class may gain a
``__set__`` at any time, which changes nothing of the class that holds it. No test here needs the
probe: they go through the modules, as an app does.
"""
import subprocess
import sys
import textwrap

import pytest

from tessam.entiqa import EntityType
from tessam.external.framix.object import Node
from tessam.external.spreadsheet import DirectInputCell, DirectOutputCell, NamedInputCell

# The first instance of the base class is made by the subclass's setter, while the outer
# constructor is in the middle of its own stores. It must be the first of the process, so each
# case runs in an interpreter of its own (which inherits a sanitizer build's settings).
VIEWS_ITEM_WITH_A_LABEL_SETTER = """
    from tessam.views import {base} as Base

    class Item(Base):
        @property
        def _label(self):
            return self.__dict__.get("lbl")

        @_label.setter
        def _label(self, v):
            self.__dict__["lbl"] = v
            if v == "outer":
                inner.append(Base("inner", {inner}))

    inner = []
    outer = Item("outer", {outer})
    print(tuple(getattr(outer, name) for name in {outer_shown}))
    print(tuple(getattr(inner[0], name) for name in {inner_shown}))
"""

FIRST_INSTANCE_IN_A_SETTER = {
    "DataItem": VIEWS_ITEM_WITH_A_LABEL_SETTER.format(
        base="DataItem", inner='1.0, suffix="m", status_message="fine"', outer='2.0, prefix="~", suffix="kN"',
        outer_shown=("_label", "_value", "_prefix", "_suffix", "_status_message"),
        inner_shown=("_label", "_value", "_suffix", "_status_message")),
    "SummaryItem": VIEWS_ITEM_WITH_A_LABEL_SETTER.format(
        base="SummaryItem", inner='str, "parametrization", "a.b", suffix="m"',
        outer='float, "data_view", "x.y", prefix="~", suffix="kN"',
        outer_shown=("_label", "_item_type", "_source", "_value_path", "_suffix", "_prefix"),
        inner_shown=("_label", "_item_type", "_source", "_value_path", "_suffix")),
    # Its constructor's second list of names is met first inside the setter of the first.
    "Model1D": """
        from tessam.external import sedvora

        NEN_KOPPEJAN, TERZAGHI = sedvora.CalculationModel.NEN_KOPPEJAN, sedvora.ConsolidationModel.TERZAGHI

        class Own(sedvora.Model1D):
            @property
            def _calculation_model(self):
                return self.__dict__["calculation"]

            @_calculation_model.setter
            def _calculation_model(self, value):
                self.__dict__["calculation"] = value
                if not inner:
                    inner.append(sedvora.Model1D(NEN_KOPPEJAN, TERZAGHI))

        inner = []
        outer = Own(NEN_KOPPEJAN, TERZAGHI)
        print((outer._calculation_model.name, outer._consolidation_model.name))
        print((inner[0]._calculation_model.name, inner[0]._consolidation_model.name))
    """,
}

EXPECTED_FIRST_INSTANCES = {
    "DataItem": "('outer', 2.0, '~', 'kN', '')\n('inner', 1.0, 'm', 'fine')\n",
    "SummaryItem": "('outer', 'number', 'data_view', 'x.y', 'kN', '~')\n('inner', 'str', 'parametrization', 'a.b', 'm')\n",
    "Model1D": "('NEN_KOPPEJAN', 'TERZAGHI')\n('NEN_KOPPEJAN', 'TERZAGHI')\n",
}


@pytest.mark.parametrize("base", sorted(FIRST_INSTANCE_IN_A_SETTER))
def test_a_setter_that_makes_the_first_instance_of_its_base(base):
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(FIRST_INSTANCE_IN_A_SETTER[base])],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == EXPECTED_FIRST_INSTANCES[base]


# Each class, the arguments of one instance, and an attribute its constructor stores and its own
# method reads back, with what that method gives for a value.
CLASSES_AND_ATTRIBUTES = [
    (Node, (1, "n", 1.0, 2.0, 3.0), "y", lambda made: made._serialize()["Node"]["y"]),
    (DirectInputCell, ("Sheet1", "A", 1, 5), "value", lambda made: made.serialize()["value"]),
    (NamedInputCell, ("length", 5), "value", lambda made: made.serialize()["value"]),
    (DirectOutputCell, ("Sheet1", "B", 2), "row", lambda made: made.serialize()["row"]),
    # The name that its __eq__ reads, told by types made before (a new one would be the constructor's
    # class of the moment).
    (EntityType, ("Bridge", 3), "name", lambda made: next(known.name for known in KNOWN_TYPES if made == known)),
]
KNOWN_TYPES = [EntityType("Bridge", 3), EntityType("from the descriptor", 3)]


@pytest.mark.parametrize("cls, arguments, name, read_back", CLASSES_AND_ATTRIBUTES,
                         ids=[case[0].__name__ for case in CLASSES_AND_ATTRIBUTES])
def test_a_class_attribute_whose_class_gains_set_later(cls, arguments, name, read_back):
    class Descriptor:
        def __get__(self, obj, owner=None):
            return self if obj is None else "from the descriptor"

    subclass = type(f"Own{cls.__name__}", (cls,), {name: Descriptor()})
    # A non-data descriptor: the instance's own value wins, as the constructors have met it often.
    made = [subclass(*arguments) for _ in range(6)]
    stored = vars(made[-1])[name]
    assert getattr(made[-1], name) == stored

    seen = []
    Descriptor.__set__ = lambda self, obj, value: seen.append(value)
    # Now a data descriptor, for the objects made before as for those made after.
    assert getattr(made[0], name) == "from the descriptor"
    assert read_back(made[0]) == "from the descriptor"
    later = subclass(*arguments)
    assert seen == [stored]
    assert name not in vars(later)
    assert read_back(later) == "from the descriptor"

    del Descriptor.__set__
    again = subclass(*arguments)
    assert vars(again)[name] == stored
    assert read_back(again) == read_back(made[0]) == stored
