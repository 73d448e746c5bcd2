"""The form module's load: imports, logger, type aliases, constants, aliases, the element-type table,
and what a failed load leaves behind."""
import datetime
import importlib
import importlib.abc
import importlib.util
import sys
import traceback
import typing
import warnings

import munch
import numpy
import pytest

import tessam
from tessam import parametrization as p

MODULE = "tessam.parametrization"


@pytest.mark.parametrize(
    "name, expected",
    [
        ("datetime", datetime),
        ("np", numpy),
        ("Munch", munch.Munch),
        ("munchify", munch.munchify),
        ("Union", typing.Union),
        ("Sequence", typing.Sequence),
        ("Entity", importlib.import_module("tessam.entiqa").Entity),
        ("_OrderedClass", importlib.import_module("tessam.core")._OrderedClass),
        ("_ParamNotFoundError", importlib.import_module("tessam.errors")._ParamNotFoundError),
        ("GeoPolygon", importlib.import_module("tessam.geometry").GeoPolygon),
    ],
)
def test_imported_names(name, expected):
    assert getattr(p, name) is expected


def test_logger_and_constants():
    assert p.logger.name == MODULE
    assert p._DATE_FORMAT == "%Y-%m-%d"
    assert p._DATETIME_FORMAT == "%Y-%m-%dT%H:%M:%S"
    assert p._PARAMS_BLACKLIST == {"name", "filename"} and type(p._PARAMS_BLACKLIST) is set


@pytest.mark.parametrize(
    "alias, members",
    [
        ("MinMaxType", [float, "Lookup", "FunctionLookup", "RowLookup", typing.Callable]),
        ("VisibleType",
         [bool, "BoolOperator", "Lookup", "FunctionLookup", "DynamicArrayConstraint", "RowLookup", typing.Callable]),
    ],
)
def test_type_aliases(alias, members):
    union = getattr(p, alias)
    assert typing.get_origin(union) is typing.Union
    found = [a.__forward_arg__ if isinstance(a, typing.ForwardRef) else a for a in typing.get_args(union)]
    assert found == members


@pytest.mark.parametrize(
    "alias, name",
    [
        ("AnalyseButton", "ActionButton"),
        ("OptimiseButton", "OptimizationButton"),
        ("ToggleButton", "BooleanField"),
        ("MultipleSelectField", "MultiSelectField"),
        ("TableInput", "Table"),
        ("TextAreaInput", "TextAreaField"),
        ("TessamParametrization", "Parametrization"),
    ],
)
def test_aliases_are_the_classes(alias, name):
    cls = getattr(p, alias)
    assert cls is getattr(p, name)
    assert cls.__name__ == name


MAPPED = [
    ("geo_point", "GeoPointField"),
    ("geo_polyline", "GeoPolylineField"),
    ("geo_polygon", "GeoPolygonField"),
    ("geo_multi_point", "_GeoMultiPointField"),
    ("geo_multi_polyline", "_GeoMultiPolylineField"),
    ("geo_multi_polygon", "_GeoMultiPolygonField"),
    ("date", "DateField"),
    ("generic_entity", "EntityOptionField"),
    ("child_entity", "ChildEntityOptionField"),
    ("sibling_entity", "SiblingEntityOptionField"),
    ("multi_generic_entity", "EntityMultiSelectField"),
    ("multi_child_entity", "ChildEntityMultiSelectField"),
    ("multi_sibling_entity", "SiblingEntityMultiSelectField"),
    ("file", "FileField"),
    ("multi_file", "MultiFileField"),
]


def test_field_type_mapping_keys_and_order():
    assert type(p._FIELD_TYPE_MAPPING) is dict
    assert list(p._FIELD_TYPE_MAPPING.items()) == [(key, getattr(p, name)) for key, name in MAPPED]
    for key, cls in p._FIELD_TYPE_MAPPING.items():
        assert cls._type == key
        assert callable(cls._serialize_param) and callable(cls._deserialize_param)


@pytest.mark.parametrize(
    "cls", ["NumberField", "IntegerField", "TextField", "TextAreaField", "BooleanField", "OptionField",
            "MultiSelectField", "AutocompleteField", "OutputField", "Table", "DynamicArray"])
def test_unconverted_elements_are_not_mapped(cls):
    assert getattr(p, cls)._type not in p._FIELD_TYPE_MAPPING


def test_load_order_of_the_module_namespace():
    names = list(vars(p))
    order = ["logger", "MinMaxType", "_PARAMS_BLACKLIST", "_AttrGroup", "Interaction", "ActionButton",
             "AnalyseButton", "Lookup", "IsEqual", "_check_string_in_params", "IsNotEqual", "DynamicArrayConstraint",
             "DynamicArray", "Field", "TextField", "OutputField", "LineBreak", "BooleanField", "ToggleButton",
             "_SelectField", "SiblingEntityMultiSelectField", "MultiFileField", "Table", "TableInput", "_GeoField",
             "_GeoMultiPolygonField", "TextAreaField", "TextAreaInput", "Text", "HiddenField", "OptionListElement",
             "Parametrization", "TessamParametrization", "_Group", "Section", "_get_key_recursive",
             "_add_key_recursive", "_FIELD_TYPE_MAPPING", "_serialize_params", "_deserialize_summary"]
    assert [n for n in names if n in order] == order
    assert names[-1] == "_deserialize_summary"


# --- A load that fails, and the next one.


@pytest.fixture
def fresh_import(monkeypatch):
    """Imports the form module anew; afterwards the original module is back in place."""
    monkeypatch.delitem(sys.modules, MODULE)
    monkeypatch.setattr(tessam, "parametrization", p)
    return lambda: importlib.import_module(MODULE)


@pytest.mark.parametrize("missing", ["munch", "numpy", "tessam.entiqa"])
def test_missing_module_fails_the_load(fresh_import, monkeypatch, missing):
    filters = list(warnings.filters)
    original = sys.modules[missing]
    monkeypatch.setitem(sys.modules, missing, None)

    with pytest.raises(ModuleNotFoundError, match=missing.replace(".", r"\.")) as caught:
        fresh_import()
    assert MODULE not in sys.modules
    assert warnings.filters == filters
    entries = traceback.extract_tb(caught.value.__traceback__)
    assert any(e.filename == "parametrization/module.cpp" and e.name == "<module>" for e in entries)

    monkeypatch.setitem(sys.modules, missing, original)
    reloaded = fresh_import()
    assert reloaded is not p and reloaded.Field is not p.Field
    assert list(reloaded._FIELD_TYPE_MAPPING) == [key for key, _ in MAPPED]


def test_missing_name_fails_the_load(fresh_import, monkeypatch):
    monkeypatch.delattr(importlib.import_module("tessam.core"), "_OrderedClass")
    with pytest.raises(ImportError, match="cannot import name '_OrderedClass' from 'tessam.core'"):
        fresh_import()
    assert MODULE not in sys.modules


class _NoisyMunch(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    """A munch that warns while it loads."""

    def find_spec(self, name, path=None, target=None):
        return importlib.util.spec_from_loader(name, self) if name == "munch" else None

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        warnings.warn("munch is loading", DeprecationWarning)
        module.Munch, module.munchify = munch.Munch, munch.munchify


def test_warnings_of_the_loading_libraries_are_dropped(fresh_import, monkeypatch):
    monkeypatch.delitem(sys.modules, "munch")
    monkeypatch.setattr(sys, "meta_path", [_NoisyMunch(), *sys.meta_path])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        filters = list(warnings.filters)
        reloaded = fresh_import()
        assert warnings.filters == filters
    assert [str(w.message) for w in seen] == []
    assert sys.modules["munch"] is not munch  # the noisy one was loaded
    assert reloaded.Munch is munch.Munch
