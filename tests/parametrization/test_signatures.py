"""Signatures, defaults and annotations of the form module's constructors, methods and functions."""
import datetime
import inspect
from typing import Any, Callable, Dict, List, Optional, Sequence, Union

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.entiqa import Entity, FileResource, _API


def shape(function):
    """The parameter list as text: names, defaults and the markers of the parameter kinds, no annotations."""
    parts, star = [], False
    for parameter in inspect.signature(function).parameters.values():
        if parameter.kind is parameter.KEYWORD_ONLY and not star:
            parts.append("*")
            star = True
        if parameter.kind is parameter.VAR_POSITIONAL:
            star = True
        prefix = {parameter.VAR_POSITIONAL: "*", parameter.VAR_KEYWORD: "**"}.get(parameter.kind, "")
        default = "" if parameter.default is parameter.empty else f"={parameter.default!r}"
        parts.append(prefix + parameter.name + default)
    return ", ".join(parts)


BUTTON = "ui_name, method, longpoll={}, *, visible=True, always_available=False, flex=None, description=None, " \
         "interaction=None"
NUMBER = "ui_name, name=None, prefix=None, *, suffix=None, default=None, step=None, min=None, max=None, " \
         "min_message=None, max_message=None, {}visible=True, flex=None, {}description=None"
CHOICE = "ui_name, options, name=None, prefix=None, suffix=None, default=None, visible=True, flex=None, *, " \
         "description=None{}"
GENERIC_ENTITY = "ui_name, entity_type_names, *, name=None, visible=True, flex=None, description=None"
RELATED_ENTITY = "ui_name, name=None, visible=True, flex=None, *, entity_type_names=None, description=None"
FILE = "ui_name, file_types=None, *, max_size=None, name=None, visible=True, flex=None, description=None"
GEO = "ui_name, *, name=None, default=None, visible=True, description=None"

CONSTRUCTORS = [
    ("MapSelectInteraction", "view, *, selection=None, min_select=1, max_select=None"),
    ("DownloadButton", BUTTON.format(False)),
    ("ActionButton", BUTTON.format(True)),
    ("OptimizationButton", BUTTON.format(True)),
    ("SetParamsButton", BUTTON.format(True)),
    ("Lookup", "target"),
    ("FunctionLookup", "func, *func_args, **kwargs"),
    ("RowLookup", "target"),
    ("And", "*operands"),
    ("Or", "*operands"),
    ("Not", "operand"),
    ("IsEqual", "operand1, operand2"),
    ("IsNotEqual", "operand1, operand2"),
    ("IsTrue", "operand"),
    ("IsFalse", "operand"),
    ("IsNotNone", "operand"),
    ("DynamicArrayConstraint", "dynamic_array_name, operand"),
    ("DynamicArray", "ui_name, min=None, max=None, copylast=None, visible=True, default=None, *, description=None, "
                     "row_label=None"),
    ("DateField", "ui_name, name=None, *, default=None, flex=None, visible=True, description=None"),
    ("NumberField", NUMBER.format("num_decimals=None, ", "variant='standard', ")),
    ("IntegerField", NUMBER.format("", "")),
    ("TextField", "ui_name, name=None, prefix=None, *, suffix=None, default=None, visible=True, flex=None, "
                  "description=None"),
    ("OutputField", "ui_name, *, value=None, prefix=None, suffix=None, visible=True, flex=None, description=None"),
    ("LineBreak", ""),
    ("BooleanField", "ui_name, name=None, *, default=None, visible=True, flex=None, always_available=False, "
                     "description=None"),
    ("OptionField", CHOICE.format(", variant='standard', autoselect_single_option=False")),
    ("MultiSelectField", CHOICE.format("")),
    ("AutocompleteField", CHOICE.format("")),
    ("EntityOptionField", GENERIC_ENTITY),
    ("ChildEntityOptionField", RELATED_ENTITY),
    ("SiblingEntityOptionField", RELATED_ENTITY),
    ("EntityMultiSelectField", GENERIC_ENTITY),
    ("ChildEntityMultiSelectField", RELATED_ENTITY),
    ("SiblingEntityMultiSelectField", RELATED_ENTITY),
    ("FileField", FILE),
    ("MultiFileField", FILE),
    ("Table", "ui_name, name=None, *, default=None, visible=True, description=None"),
    ("GeoPointField", GEO),
    ("GeoPolylineField", GEO),
    ("GeoPolygonField", GEO),
    ("_GeoMultiPointField", GEO),
    ("_GeoMultiPolylineField", GEO),
    ("_GeoMultiPolygonField", GEO),
    ("TextAreaField", "ui_name, name=None, default=None, visible=True, flex=100, *, description=None"),
    ("Text", "value, *, visible=True, flex=100"),
    ("HiddenField", "ui_name, name=None"),
    ("OptionListElement", "value, label=None, visible=True"),
    ("Parametrization", "*, width=None"),
    ("_Group", "title, description=None"),
    ("Page", "title, *, views=None, description=None"),
    ("Step", "title, *, views=None, description=None, previous_label=None, next_label=None, on_next=None"),
    ("Tab", "title, *, description=None"),
    ("Section", "title, *, description=None"),
]


@pytest.mark.parametrize("name, expected", CONSTRUCTORS)
def test_public_constructors(name, expected):
    assert shape(getattr(p, name)) == expected


GENERATE = "self, name, params, *, entity_id, entity_name, dynamic_array_name=None"
HANDLER = "self, params, dynamic_array_name=None, *, {}entity_id, entity_name, param_path"

METHODS = [
    ("Interaction.__init__", "self, view, selection=None"),
    ("_ActionButton.__init__", "self, ui_name, method, longpoll, visible, always_available, flex, description, "
                               "interaction=None"),
    ("_ActionButton._generate", "self, name, params, *, entity_id, entity_name"),
    ("RowLookup._evaluate", "self, row_params"),
    ("BoolOperator._evaluate", "self, params"),
    ("DynamicArray._validate", "self, name, params, valid_params"),
    ("DynamicArray._generate", "self, name, params, *, entity_id, entity_name"),
    ("DynamicArray._handle_min_max_constraint", "self, params, *, origin, entity_id, entity_name, param_path"),
    ("DynamicArray._handle_max_constraint", "self, params, *, entity_id, entity_name, param_path"),
    ("Field.__init__", "self, *, ui_name, name=None, prefix=None, suffix=None, default=None, flex=None, "
                       "visible=True, description=None"),
    ("Field._handle_visible_constraint", "constraint, params, dynamic_array_name=None, *, entity_id, entity_name"),
    ("Field._get_visibility", "visible, params, dynamic_array_name, *, entity_id, entity_name"),
    ("Field._get_valid_visible_evaluation", "operand, params, *, entity_id, entity_name"),
    ("Field._get_min_max", "constraint, params, dynamic_array_name=None, *, entity_id, entity_name"),
    ("Field._get_valid_min_max_evaluation", "operand, params, *, entity_id, entity_name"),
    ("Field._validate", "self, name, params, valid_params, dynamic_array_name=None"),
    ("Field._specific_validation", "self, value, params"),
    ("Field._generate", GENERATE),
    ("DateField._specific_validation", "self, value, params"),
    ("DateField._deserialize_param", "value, api=None"),
    ("NumberField._specific_validation", "self, value, params=None"),
    ("NumberField._validate_parameters", "self"),
    ("NumberField._handle_min_max_constraint", HANDLER.format("origin, ")),
    ("NumberField._handle_min_constraint", HANDLER.format("")),
    ("OutputField._validate", "self, name, params, valid_params"),
    ("OutputField._generate", GENERATE),
    ("LineBreak._validate", "self, name, params, valid_params, dynamic_array_name=None"),
    ("Text._specific_validation", "self, value, params"),
    ("HiddenField._generate", GENERATE),
    ("_SelectField.__init__", "self, *, ui_name, options, name, prefix, suffix, default, flex, visible, "
                              "multiple=True, description=None"),
    ("_SelectField._sanitize_and_check_options", "options, field_name=''"),
    ("_SelectField._handle_options_constraint", HANDLER.format("")),
    ("_EntityField.__init__", "self, *, ui_name, name=None, visible=True, flex=None, entity_type_names=None, "
                              "description=None"),
    ("_EntitySelectField._serialize_param", "value"),
    ("_EntityMultiField._deserialize_param", "value, api=None"),
    ("MultiFileField._deserialize_param", "value, api=None"),
    ("_GeoField._specific_validation", "self, value, params"),
    ("_GeoMultiField._specific_validation", "self, value, params=None"),
    ("Table._specific_validation", "self, value, params=None"),
    ("Table._validate_column", "self, field_name"),
    ("Table._generate", GENERATE),
    ("OptionListElement._serialize", "self, params"),
    ("Parametrization._create_valid_params", "self, params"),
    ("Parametrization._generate", "self, params, entity_id, entity_name"),
    ("Parametrization._generate_entity_type", "self"),
    ("_Group._validate", "self, name, params, valid_params"),
    ("_Group._generate", "self, name, params, *, entity_id, entity_name"),
    ("_get_key_recursive", "params, key"),
    ("_set_key_recursive", "params, key, value"),
    ("_add_key_recursive", "dictionary, keys, value"),
    ("_serialize_params", "params"),
    ("_deserialize_params", "param_types, params, api=None"),
    ("_deserialize_summary", "summary"),
    ("_check_string_in_params", "params, *operands"),
]


def resolve(path):
    target = p
    for part in path.split("."):
        target = getattr(target, part)
    return target


@pytest.mark.parametrize("path, expected", METHODS)
def test_methods_and_functions(path, expected):
    assert shape(resolve(path)) == expected


@pytest.mark.parametrize(
    "cls, name, kind",
    [
        ("Field", "_handle_visible_constraint", classmethod),
        ("Field", "_get_visibility", classmethod),
        ("Field", "_get_valid_visible_evaluation", staticmethod),
        ("Field", "_get_min_max", classmethod),
        ("Field", "_get_valid_min_max_evaluation", staticmethod),
        ("_SelectField", "_sanitize_and_check_options", staticmethod),
        ("DateField", "_serialize_param", staticmethod),
        ("_EntityMultiField", "_deserialize_param", staticmethod),
        ("FileField", "_serialize_param", staticmethod),
        ("_GeoField", "_deserialize_param", staticmethod),
        ("GeoPolygonField", "_serialize_param", staticmethod),
        ("OptionListElement", "label", property),
        ("OptionListElement", "value", property),
    ],
)
def test_method_kinds(cls, name, kind):
    assert type(vars(getattr(p, cls))[name]) is kind


VISIBLE = p.VisibleType
ANNOTATIONS = [
    ("Field.__init__", {"ui_name": str, "name": str, "prefix": str, "suffix": str, "default": Any, "flex": int,
                        "visible": VISIBLE, "description": str}),
    ("Field._validate", {"name": str, "params": Union[dict, Munch], "valid_params": dict, "dynamic_array_name": str,
                         "return": Union[dict, list]}),
    ("Field._get_min_max", {"constraint": Optional[p.MinMaxType], "params": Munch}),
    ("DateField.__init__", {"default": datetime.date, "visible": VISIBLE}),
    ("DateField._serialize_param", {"value": datetime.date, "return": str}),
    ("DateField._deserialize_param", {"value": Any, "api": _API, "return": Optional[datetime.date]}),
    ("NumberField.__init__", {"default": float, "step": float, "min": p.MinMaxType, "num_decimals": int,
                              "variant": str, "min_message": str}),
    ("IntegerField.__init__", {"default": int, "step": int, "max": p.MinMaxType}),
    ("_ActionButton.__init__", {"ui_name": str, "method": str, "longpoll": bool, "flex": Optional[int],
                                "description": Optional[str], "interaction": p.Interaction}),
    ("DownloadButton.__init__", {"flex": int, "description": str, "interaction": p.Interaction}),
    ("Interaction.__init__", {"view": str, "selection": Sequence[str]}),
    ("And.__init__", {"operands": Union[p.Lookup, p.BoolOperator, bool]}),
    ("DynamicArrayConstraint.__init__", {"dynamic_array_name": str,
                                         "operand": Union[p.Lookup, p.BoolOperator, p.FunctionLookup]}),
    ("_check_string_in_params", {"params": Munch, "operands": Union[p.Lookup, "BoolOperator", Any], "return": None}),
    ("Lookup.__repr__", {"return": str}),
    ("DynamicArray.__init__", {"min": Union[int, p.Lookup, p.FunctionLookup, Callable], "copylast": bool,
                               "visible": Union[bool, p.BoolOperator, p.Lookup, p.FunctionLookup, Callable],
                               "default": List[dict], "row_label": str}),
    ("OutputField.__init__", {"value": Union[float, str, p.BoolOperator, p.Lookup, p.FunctionLookup, Callable]}),
    ("_SelectField.__init__", {"ui_name": str, "name": Optional[str], "flex": Optional[int], "description": str,
                               "options": Union[List[Union[float, str, "OptionListElement"]], Callable]}),
    ("_SelectField._sanitize_and_check_options", {"field_name": str, "return": List["OptionListElement"]}),
    ("OptionListElement.__init__", {"value": Union[float, str], "label": str,
                                    "visible": Union[bool, "BoolOperator", "Lookup", "FunctionLookup"]}),
    ("_EntitySelectField._serialize_param", {"value": Entity, "return": int}),
    ("_EntityMultiField._deserialize_param", {"api": _API, "return": List[Entity]}),
    ("FileField._deserialize_param", {"api": _API, "return": Optional[FileResource]}),
    ("_FileField.__init__", {"file_types": Sequence[str], "max_size": int}),
    ("GeoPointField.__init__", {"default": "GeoPoint"}),
    ("_GeoMultiPolylineField._serialize_param", {"value": List["GeoPolyline"], "return": List[List[dict]]}),
    ("Table.__init__", {"default": List[dict], "visible": VISIBLE}),
    ("Parametrization._create_valid_params", {"params": dict, "return": dict}),
    ("Parametrization._validate_field_name", {"parametrization": list, "return": None}),
    ("Parametrization._generate", {"params": Munch, "entity_id": int, "entity_name": str,
                                   "return": Dict[str, Union[dict, list]]}),
    ("_Group._validate", {"params": dict, "valid_params": dict, "return": dict}),
    ("Step.__init__", {"views": Union[str, Sequence[str]], "on_next": Callable, "next_label": str}),
    ("_add_key_recursive", {"dictionary": dict, "keys": Union[str, List[str]], "return": dict}),
    ("_deserialize_params", {"param_types": Optional[dict], "params": Union[dict, Munch], "api": _API,
                             "return": Munch}),
    ("_AttrGroup.__getattr__", {"name": str, "return": Any}),
]


@pytest.mark.parametrize("path, expected", ANNOTATIONS)
def test_annotations(path, expected):
    annotations = resolve(path).__annotations__
    assert {key: annotations[key] for key in expected} == expected


@pytest.mark.parametrize("path", ["Field.__init__", "NumberField.__init__", "_GeoField.__init__", "Page.__init__"])
def test_constructors_declare_no_result(path):
    assert "return" not in resolve(path).__annotations__


def test_defaults_are_shared_immutable_values():
    for cls in (p.NumberField, p.OptionField, p.Step, p.DynamicArray):
        signature = inspect.signature(cls)
        assert all(v.default is inspect.Parameter.empty or isinstance(v.default, (type(None), bool, int, str))
                   for v in signature.parameters.values())
