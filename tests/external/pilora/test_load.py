"""The pile-foundation module's load: its namespace, its imports, its roster of classes, and what a failed
load leaves behind."""
import abc
import datetime
import enum
import importlib
import importlib.abc
import importlib.util
import io
import json
import re
import shlex
import sys
import typing
import warnings

import pandas
import pytest

import tessam.external
from tessam.external import pilora as p

MODULE = "tessam.external.pilora"

IMPORTED = [
    "json", "re", "shlex", "warnings", "ABCMeta", "abstractmethod", "datetime", "Enum", "BytesIO", "StringIO",
    "Dict", "Any", "List", "Tuple", "Union", "Type", "Optional", "cast", "TextIO", "ExternalProgram",
    "_zarurad_exception_map", "_get_zarurad_file_body", "_post_on_addon_endpoint", "File", "Color", "API",
    "ModelError", "ParsingError", "InternalError", "GEFData", "pd",
]
ENUMERATIONS = [
    "SoilType", "MaxConeResistType", "CPTRule", "ConstructionSequence", "_MainCalculationType", "CalculationType",
    "_ReductionConeResistance", "PileType", "PileTypeClayLoamPeat", "PileLoadSettlementCurve", "PileMaterial",
    "PileSlipLayer",
]
TABLES = ["_TYPE_NAMING", "_MATERIAL_NAMING", "_SLIP_LAYER_NAMING"]
CLASSES = [
    "Metadata", "_CalculationOptions", "BearingPilesCalculationOptions", "TensionPilesCalculationOptions",
    "_Material", "_CPT", "ProfileLayer", "_Profile", "_PileShape", "RectPile", "RectEnlPile", "SectionPile",
    "UserPile", "RoundPile", "TaperPile", "HollowPile", "HollowOpenPile", "LostTipPile", "RoundEnlPile",
    "DrivenBasePile", "HShapedPile", "_PileTypeConfig", "_BearingPileTypeConfig", "_TensionPileTypeConfig",
    "_PileType", "_Pile", "_Model", "BearingPilesModel", "TensionPilesModel", "OutputFileParser", "_ParserV19",
    "_PreliminaryBearingParserV17", "_PreliminaryTensionParserV17", "_VerificationParserV17",
    "_PreliminaryBearingParserV19", "_PreliminaryTensionParserV19", "_VerificationParserV19",
]


def test_namespace_holds_imports_classes_and_tables_in_load_order():
    names = [name for name in vars(p) if not (name.startswith("__") and name.endswith("__"))]
    assert names == IMPORTED + ["PiloraAnalysis"] + ENUMERATIONS + TABLES + CLASSES
    assert len(IMPORTED) == 31 and len(ENUMERATIONS + CLASSES) + 1 == 50
    for name in ["PiloraAnalysis"] + ENUMERATIONS + CLASSES:
        cls = getattr(p, name)
        assert isinstance(cls, type) and cls.__module__ == MODULE and cls.__qualname__ == name
    assert p._PileShape._Shape.__qualname__ == "_PileShape._Shape"
    assert p._PileShape._Shape.__module__ == MODULE
    assert p.__name__ == MODULE and "__all__" not in vars(p)
    assert tessam.external.pilora is p


@pytest.mark.parametrize(
    "name, expected",
    [("json", json), ("re", re), ("shlex", shlex), ("warnings", warnings), ("ABCMeta", abc.ABCMeta),
     ("abstractmethod", abc.abstractmethod), ("datetime", datetime.datetime), ("Enum", enum.Enum),
     ("BytesIO", io.BytesIO), ("StringIO", io.StringIO), ("cast", typing.cast), ("TextIO", typing.TextIO),
     ("Tuple", typing.Tuple), ("pd", pandas)],
)
def test_standard_imports(name, expected):
    assert getattr(p, name) is expected


@pytest.mark.parametrize(
    "name, source",
    [("ExternalProgram", "tessam.external.external_program"),
     ("_zarurad_exception_map", "tessam.external.external_program"),
     ("_get_zarurad_file_body", "tessam.external.external_program"),
     ("_post_on_addon_endpoint", "tessam.core"), ("File", "tessam.core"), ("Color", "tessam.core"),
     ("API", "tessam.entiqa"), ("ModelError", "tessam.errors"), ("ParsingError", "tessam.errors"),
     ("InternalError", "tessam.errors"), ("GEFData", "tessam.geo")],
)
def test_package_imports_are_the_modules_own_objects(name, source):
    assert getattr(p, name) is getattr(importlib.import_module(source), name)


@pytest.mark.parametrize(
    "name, bases, metaclass",
    [("PiloraAnalysis", ["ExternalProgram"], type),
     ("BearingPilesCalculationOptions", ["_CalculationOptions"], type),
     ("_PileShape", ["object"], abc.ABCMeta),
     ("SectionPile", ["RectPile"], abc.ABCMeta),
     ("DrivenBasePile", ["RoundEnlPile"], abc.ABCMeta),
     ("_PileTypeConfig", ["object"], abc.ABCMeta),
     ("_TensionPileTypeConfig", ["_PileTypeConfig"], abc.ABCMeta),
     ("_Model", ["object"], abc.ABCMeta),
     ("TensionPilesModel", ["_Model"], abc.ABCMeta),
     ("OutputFileParser", ["object"], type),
     ("_ParserV19", ["object"], type),
     ("_PreliminaryBearingParserV19", ["OutputFileParser", "_ParserV19"], type),
     ("_PreliminaryTensionParserV19", ["_PreliminaryTensionParserV17", "_ParserV19"], type),
     ("_VerificationParserV19", ["OutputFileParser", "_ParserV19"], type)],
)
def test_bases_and_metaclasses(name, bases, metaclass):
    cls = getattr(p, name)
    assert [base.__name__ for base in cls.__bases__] == bases
    assert type(cls) is metaclass


def test_parser_mro_takes_the_tension_members_before_the_table_reader():
    mro = [c.__name__ for c in p._PreliminaryTensionParserV19.__mro__]
    assert mro == ["_PreliminaryTensionParserV19", "_PreliminaryTensionParserV17", "OutputFileParser",
                   "_ParserV19", "object"]


@pytest.mark.parametrize("name", ["_PileShape", "_PileTypeConfig", "_Model"])
def test_abstract_bases_cannot_be_instantiated(name):
    with pytest.raises(TypeError, match="Can't instantiate abstract class " + name):
        getattr(p, name)()


def test_abstract_members():
    assert p._PileShape.__abstractmethods__ == {"_shape", "_data"}
    assert p._PileTypeConfig.__abstractmethods__ == {"_type_clay_naming", "validate"}
    assert p._Model.__abstractmethods__ == {"_default_materials", "_serialize"}
    for name in ["RectPile", "SectionPile", "DrivenBasePile", "_BearingPileTypeConfig", "_TensionPileTypeConfig",
                 "BearingPilesModel", "TensionPilesModel"]:
        assert getattr(p, name).__abstractmethods__ == frozenset()
    # Marked abstract, but without the metaclass nothing enforces it.
    assert p.OutputFileParser.results.__isabstractmethod__
    assert p.OutputFileParser.calculation_parameters.__isabstractmethod__


class _SubclassWithoutData(p._PileShape):
    @property
    def _shape(self):
        return p._PileShape._Shape.ROUND


def test_a_shape_without_data_cannot_be_instantiated():
    with pytest.raises(TypeError, match="_data"):
        _SubclassWithoutData()


def test_class_constants():
    assert p._Model._SOIL_VERSION == 1003 and p._Model._PILORA_VERSION == 1011
    assert p.BearingPilesModel._PILORA_VERSION == 1011 and p.TensionPilesModel._SOIL_VERSION == 1003
    assert p.TensionPilesCalculationOptions._VALID_CALCULATION_TYPES == (
        p.CalculationType.INDICATION_BEARING_CAPACITY,
        p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL,
        p.CalculationType.PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY,
    )


# --- A load that fails, and the next one.


@pytest.fixture
def fresh_import(monkeypatch):
    """Imports the module anew; afterwards the original module is back in place."""
    monkeypatch.delitem(sys.modules, MODULE)
    monkeypatch.setattr(tessam.external, "pilora", p)
    return lambda: importlib.import_module(MODULE)


@pytest.mark.parametrize("missing", ["pandas", "tessam.geo", "tessam.external.external_program", "shlex"])
def test_missing_module_fails_the_load_and_restores_the_warning_filters(fresh_import, monkeypatch, missing):
    filters = list(warnings.filters)
    original = sys.modules[missing]
    monkeypatch.setitem(sys.modules, missing, None)
    with pytest.raises(ImportError):
        fresh_import()
    assert MODULE not in sys.modules
    assert warnings.filters == filters

    monkeypatch.setitem(sys.modules, missing, original)
    reloaded = fresh_import()
    assert reloaded is not p and reloaded.PileType is not p.PileType


def test_missing_name_fails_the_load(fresh_import, monkeypatch):
    monkeypatch.delattr(importlib.import_module("tessam.errors"), "ParsingError")
    with pytest.raises(ImportError, match="cannot import name 'ParsingError' from 'tessam.errors'"):
        fresh_import()
    assert MODULE not in sys.modules


class _NoisyPandas(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    """A pandas that warns while it loads."""

    def find_spec(self, name, path=None, target=None):
        return importlib.util.spec_from_loader(name, self) if name == "pandas" else None

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        warnings.warn("pandas is loading", DeprecationWarning)
        module.DataFrame = pandas.DataFrame


def test_warnings_of_pandas_are_dropped_even_when_warnings_are_errors(fresh_import, monkeypatch):
    monkeypatch.delitem(sys.modules, "pandas")
    monkeypatch.setattr(sys, "meta_path", [_NoisyPandas(), *sys.meta_path])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("error")
        filters = list(warnings.filters)
        reloaded = fresh_import()
        assert warnings.filters == filters
    assert seen == []
    assert reloaded.pd is sys.modules["pandas"] and reloaded.pd is not pandas
