"""The model document of a full pile-foundation model: the compiled module beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/pilora_document_benchmark.py [--profiles 8] [--factors 1 2 4 8 16] [--rows 5000] [--repeat 3]

A bearing-piles model with the standard soils, `--profiles` profiles of `--rows` CPT rows each, one pile type and
twenty piles. Each side validates the model, builds its model document and writes it as the JSON text that goes
into temporary storage (the json module's text with its standard settings, refusing numbers that are not
finite); the upload is played in memory on both sides, so the figures are the document's alone. The plain side
is written as a good Python developer would: the same objects with the same attributes (the pile type with its
shape and configuration, the piles and a new default metadata written when the document is made, as the module
writes them), each writing its record as one dictionary display, the rows kept by reference, and
`json.dumps(..., allow_nan=False)` for the text (the place of a non-finite number is only looked for when the
encoder refuses one). The model has `--profiles` profiles times each factor (1x to 16x by default). The script
checks that both sides give identical bytes, then per size prints the best time of a few runs, the ratio, the
growth of each side's time from the first size, and the rise of the peak resident size of a fresh process per side
that holds the model and writes its document once. Where orjson is installed, the plain model with orjson writing
the text is timed beside them; its text escapes nothing, so it is held to the compiled one by its parsed values.
"""
import argparse
import io
import json
import random
import sys
from datetime import datetime
from functools import lru_cache
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from measure import FACTORS, growth, peer, serve_fresh  # noqa: E402

from tessam.core import File  # noqa: E402
from tessam.errors import ModelError  # noqa: E402
from tessam.external import pilora as p  # noqa: E402

# --- The rules, written plainly.

_UNSET_OPTIONS = {"unit_weight_water": 9.81, "surcharge": 0.0, "max_allowed_settlement_str_geo": 150,
                  "max_allowed_relative_rotation_str_geo": 100, "max_allowed_settlement_sls": 150,
                  "max_allowed_relative_rotation_sls": 300, "net_bearing_capacity": 0}
_OPTION_NAMES = ["rigid", "unit_weight_water", "surcharge", "max_allowed_settlement_str_geo",
                 "max_allowed_relative_rotation_str_geo", "max_allowed_settlement_sls",
                 "max_allowed_relative_rotation_sls", "xi3", "xi4", "gamma_b", "gamma_s", "gamma_fnk",
                 "gamma_m_var_qc", "gamma_st", "gamma_gamma", "area", "e_ea_gem", "write_intermediate_results",
                 "use_pile_group", "overrule_excavation", "suppress_qciii_reduction", "use_almere_rules",
                 "use_extra_almere_rules", "use_compaction", "overrule_excess_pore_pressure",
                 "trajectory_begin_end_interval", "net_bearing_capacity", "cpt_test_level"]


class PlainOptions:
    def __init__(self, calculation_type, rigid, **options):
        self.calculation_type, self.options = calculation_type, dict.fromkeys(_OPTION_NAMES)
        self.options.update(rigid=rigid, write_intermediate_results=False, use_pile_group=True,
                            overrule_excavation=False, suppress_qciii_reduction=False, use_almere_rules=False,
                            use_extra_almere_rules=False, use_compaction=False, overrule_excess_pore_pressure=True,
                            max_allowed_settlement_str_geo=150, max_allowed_settlement_sls=150,
                            max_allowed_relative_rotation_str_geo=100, max_allowed_relative_rotation_sls=300)
        self.options.update(options)

    def _serialize(self):
        verification = self.calculation_type in (p.CalculationType.DESIGN_CALCULATION,
                                                 p.CalculationType.COMPLETE_CALCULATION)
        document = {"main_calculation_type": 1 if verification else 0,
                    "calculation_type": self.calculation_type.value}
        for name, value in self.options.items():
            document[name] = _UNSET_OPTIONS.get(name) if value is None else value
        return document


class PlainMaterial:
    def __init__(self, soil_type, gam_dry, gam_wet, color, *, phi, cohesion, e0, cu, cc, ca):
        self._gam_dry, self._gam_wet, self._color, self._soil_type = float(gam_dry), float(gam_wet), color, soil_type
        self._e0, self._diameter_d50, self._min_void_ratio, self._max_void_ratio = float(e0), 0.2, 0.4, 0.8
        self._cohesion, self._phi, self._cu = float(cohesion), float(phi), float(cu)
        self._max_cone_resist_type, self._max_cone_resist, self._use_tension = p.MaxConeResistType.STANDARD, 0.0, True
        self._ca, self._cc = float(ca), float(cc)

    def serialize(self):
        return {"color": self._color.zodozadi, "soil_type": self._soil_type.value, "gam_dry": self._gam_dry,
                "gam_wet": self._gam_wet, "e0": self._e0, "diameter_d50": self._diameter_d50,
                "min_void_ratio": self._min_void_ratio, "max_void_ratio": self._max_void_ratio,
                "cohesion": self._cohesion, "phi": self._phi, "cu": self._cu,
                "max_cone_resist_type": self._max_cone_resist_type.value, "max_cone_resist": self._max_cone_resist,
                "use_tension": self._use_tension, "ca": self._ca, "cc": self._cc}


class PlainCPT:
    def __init__(self, measurements, ground_level):
        if len(measurements) > 5000:
            raise ModelError(f"Maximum number of rows in measurement data is 5000 ({len(measurements)})")
        self._measurements, self._ground_level, self._rule, self._min_layer_thickness = (
            measurements, float(ground_level), p.CPTRule.NEN, 0.1)
        self._imported, self._project_name, self._project_id, self._client_name = False, "Unknown", "", "Unknown"
        self._file_date, self._gef_version = datetime(1900, 1, 1), "Unknown"
        self._x = self._y = 987000000.0
        self._excavation_depth = 0.0

    def serialize(self):
        return {"measurements": self._measurements, "ground_level": self._ground_level, "rule": self._rule.value,
                "min_layer_thickness": self._min_layer_thickness, "imported": self._imported,
                "project_name": self._project_name, "project_id": self._project_id,
                "client_name": self._client_name, "file_date": self._file_date.strftime("%Y-%m-%d"),
                "gef_version": self._gef_version, "x": self._x, "y": self._y,
                "excavation_depth": self._excavation_depth}


class PlainLayer:
    def __init__(self, top_level, material):
        self._top_level, self._material = float(top_level), material
        self._ad_pore_pressure_at_top = self._ad_pore_pressure_at_bottom = 0.0
        self._ocr = 1.0

    def _serialize(self):
        return {"top_level": self._top_level, "material": self._material,
                "ad_pore_pressure_at_top": self._ad_pore_pressure_at_top,
                "ad_pore_pressure_at_bottom": self._ad_pore_pressure_at_bottom, "ocr": self._ocr}


_PROFILE_UNSET = (("pile_tip_level", 0.0), ("overconsolidation_ratio", 1.0), ("top_positive_skin_friction", 0.0),
                  ("bottom_negative_skin_friction", 0.0), ("expected_ground_level_settlement", 0.11),
                  ("top_tension_zone", 0.0))


class PlainProfile:
    def __init__(self, cpt, layers, x, y, phreatic_level, **levels):
        if len(layers) > 100:
            raise ModelError(f"Maximum number of layers in profile is 100 ({len(layers)})")
        self._cpt, self._layers, self._x, self._y, self._phreatic_level = (
            cpt, layers, float(x), float(y), float(phreatic_level))
        for name, _ in _PROFILE_UNSET:
            setattr(self, "_" + name, levels.get(name))

    def serialize(self, name):
        record = {"name": name, "cpt": self._cpt.serialize(), "layers": [layer._serialize() for layer in self._layers],
                  "x": self._x, "y": self._y, "phreatic_level": self._phreatic_level}
        for key, unset in _PROFILE_UNSET:
            value = getattr(self, "_" + key)
            record[key] = unset if value is None else value
        return record


class PlainMetadata:
    def __init__(self, file_name="-", company="-", title_1="-", title_2="-", geotechnical_consultant="",
                 design_engineer="", principal="", project_id="", location="", current_date=False,
                 current_time=False):
        for title in (title_1, title_2):
            if len(title) > 50:
                raise ModelError(f"Maximum amount of characters for title is 50 ({len(title)}).")
        if len(project_id) > 20:
            raise ModelError(f"Maximum amount of characters for project_id is 20 ({len(project_id)}).")
        self._file_name, self._company, self._title_1, self._title_2 = file_name, company, title_1, title_2
        self._geotechnical_consultant, self._design_engineer, self._principal = (
            geotechnical_consultant, design_engineer, principal)
        self._project_id, self._location = project_id, location
        self._current_date, self._current_time = current_date, current_time

    def _serialize(self):
        now = datetime.now()
        return {"date": now.strftime("%d/%m/%Y") if self._current_date else "01/01/1900",
                "time": now.strftime("%H:%M:%S") if self._current_time else "00:00:00",
                "file_name": self._file_name, "company": self._company, "title_1": self._title_1,
                "title_2": self._title_2, "project_id": self._project_id,
                "geotechnical_consultant": self._geotechnical_consultant,
                "design_engineer": self._design_engineer, "principal": self._principal, "location": self._location}


def _pair(member, naming):
    return None if member is None else (member.value, naming[member])


class PlainRectPile:
    def __init__(self, width, length):
        self.width, self.length = float(width), float(length)

    @property
    def _shape(self):
        return p._PileShape._Shape.RECT

    @property
    def _data(self):
        return [(self.width, "Width [m)"), (self.length, "Length [m)")]

    def _serialize(self):
        number, name = self._shape.value
        return {"num": number, "name": name, "data": self._data}


class PlainBearingPileTypeConfig:
    def __init__(self, pile_type, slip_layer):
        self._pile_type, self._slip_layer = pile_type, slip_layer
        self._type_sand_gravel = self._type_clay_loam_peat = self._material = self._type_p = None
        self._factor_sand_gravel = self._factor_clay_loam_peat = self._material_property = None
        self._slip_layer_adhesion = self._factor_pile_class = self._load_settlement_curve = None
        self._use_pre_2016 = self._as_prefab = False
        self._qciii_reduction = self._overrule_tip_section_factor = self._overrule_tip_shape_factor = None

    @property
    def _type_clay_naming(self):
        return {p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD:
                "alpha_s clay/loam/peat according to table 7.f, art. 7.6.2.3 NEN 9997-1:2016 (i)",
                p.PileTypeClayLoamPeat.USER_DEFINED: "User defined"}

    def serialize(self):
        curve = self._load_settlement_curve
        return {"pile_type": (self._pile_type.value, p._TYPE_NAMING[self._pile_type]),
                "slip_layer": (self._slip_layer.value, p._SLIP_LAYER_NAMING[self._slip_layer]),
                "slip_layer_adhesion": self._slip_layer_adhesion, "type_p": _pair(self._type_p, p._TYPE_NAMING),
                "factor_pile_class": self._factor_pile_class,
                "load_settlement_curve": None if curve is None else curve.value, "use_pre_2016": self._use_pre_2016,
                "as_prefab": self._as_prefab, "qciii_reduction": self._qciii_reduction,
                "overrule_tip_section_factor": self._overrule_tip_section_factor,
                "overrule_tip_shape_factor": self._overrule_tip_shape_factor,
                "type_sand_gravel": _pair(self._type_sand_gravel, p._TYPE_NAMING),
                "factor_sand_gravel": self._factor_sand_gravel,
                "type_clay_loam_peat": _pair(self._type_clay_loam_peat, self._type_clay_naming),
                "factor_clay_loam_peat": self._factor_clay_loam_peat,
                "material": _pair(self._material, p._MATERIAL_NAMING), "material_property": self._material_property}


class PlainPileType:
    def __init__(self, shape, config):
        self._shape, self._config = shape, config

    def serialize(self, name):
        return {"name": name, "shape": self._shape._serialize(), "config": self._config.serialize()}


class PlainPile:
    def __init__(self, x, y, *, pile_head_level=0.0, surcharge=0.0, limit_state_str_geo=0.0,
                 serviceability_limit_state=0.0, load_max_min=None):
        self._x, self._y, self._pile_head_level, self._surcharge = float(x), float(y), float(pile_head_level), float(
            surcharge)
        self._limit_state_str_geo, self._serviceability_limit_state = (float(limit_state_str_geo),
                                                                       float(serviceability_limit_state))
        self._load_max_min = load_max_min

    def serialize(self, name):
        return {"name": name, "x": self._x, "y": self._y, "pile_head_level": self._pile_head_level,
                "surcharge": self._surcharge, "limit_state_str_geo": self._limit_state_str_geo,
                "serviceability_limit_state": self._serviceability_limit_state, "load_max_min": self._load_max_min}


class PlainModel:
    def __init__(self, options, excavation_level, rows):
        self.options, self.excavation_level = options, float(excavation_level)
        self.materials, self.profiles, self.pile_types, self.piles = {}, {}, {}, {}
        for name, soil_type, gam_dry, gam_wet, phi, cohesion, cu, cc, ca, e0, color in rows:
            self.materials[name] = PlainMaterial(soil_type, gam_dry, gam_wet, color, phi=phi, cohesion=cohesion,
                                                 e0=e0, cu=cu, cc=cc, ca=ca)

    def create_profile(self, name, layers, x, y, measurements, phreatic_level, pile_tip_level, ocr, top, bottom,
                       settlement):
        cpt = PlainCPT([list(row) for row in measurements], measurements[0][0])
        profile = PlainProfile(cpt, layers, x, y, phreatic_level, pile_tip_level=float(pile_tip_level),
                               overconsolidation_ratio=float(ocr), top_positive_skin_friction=float(top),
                               bottom_negative_skin_friction=float(bottom),
                               expected_ground_level_settlement=float(settlement))
        for number, layer in enumerate(layers, 1):
            if layer._material not in self.materials:
                raise ModelError(f"Material with name '{layer._material}' does not exist (layer {number}).")
        self.profiles[name] = profile

    def _generate_input(self, metadata=None):
        document = {"model_type": 0, "construction_sequence": 1, "calculation_options": self.options._serialize(),
                    "excavation_level": self.excavation_level, "cone_resistance_reduction_type": 0,
                    "reduction_cone_resistance": 0, "soil_names": sorted(self.materials),
                    "soils": {name: material.serialize() for name, material in self.materials.items()},
                    "profiles": [profile.serialize(name) for name, profile in self.profiles.items()],
                    "pile_types": [pile_type.serialize(name) for name, pile_type in self.pile_types.items()],
                    "piles": [pile.serialize(name) for name, pile in self.piles.items()]}
        document["metadata"] = (metadata or PlainMetadata())._serialize()
        return document

    def generate_input_file(self, upload):
        if not self.profiles or not self.pile_types or not self.piles:
            raise ModelError("Invalid model")
        try:
            text = json.dumps(self._generate_input(), allow_nan=False)
        except ValueError:
            raise ModelError("Invalid model: a number is not finite") from None
        upload(io.BytesIO(text.encode()))
        return io.BytesIO(b"foi")


# --- The same model on both sides.


def measurements(generator, rows):
    level, out = 0.0, []
    for _ in range(rows):
        level = round(level - 0.02, 2)
        out.append((level, round(generator.uniform(0.2, 35.0), 3)))
    return out


def build(profiles, rows):
    generator = random.Random(7)
    cpts = [measurements(generator, rows) for _ in range(profiles)]
    layers = [(0.0, "Sand, clean, moderate"), (-6.5, "Clay, clean, weak"), (-14.0, "Sand, clean, stiff")]

    options = p.BearingPilesCalculationOptions(p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, True)
    compiled = p.BearingPilesModel(p.ConstructionSequence.CPT_EXCAVATION_INSTALL, options, -1.0)
    plain = PlainModel(PlainOptions(p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, True), -1.0,
                       p.BearingPilesModel._default_materials.fget(None))
    for number, cpt in enumerate(cpts):
        name = f"CPT {number:03d}"
        compiled.create_profile(name, [p.ProfileLayer(*layer) for layer in layers], number * 10.0, 0.0, cpt, -1.5,
                                -16.0, 1.0, -1.0, -6.0, 0.1)
        plain.create_profile(name, [PlainLayer(*layer) for layer in layers], number * 10.0, 0.0, cpt, -1.5, -16.0, 1.0,
                             -1.0, -6.0, 0.1)
    shape = p.RectPile(0.4, 0.4)
    compiled.create_pile_type("Prefab 40", shape, p.PileType.PREFAB_CONCRETE, p.PileSlipLayer.NONE)
    plain.pile_types["Prefab 40"] = PlainPileType(
        PlainRectPile(0.4, 0.4), PlainBearingPileTypeConfig(p.PileType.PREFAB_CONCRETE, p.PileSlipLayer.NONE))
    for number in range(20):
        compiled.create_pile(f"P{number}", number * 2.0, 0.0, -0.5, 10.0, 850.0, 600.0)
        plain.piles[f"P{number}"] = PlainPile(number * 2.0, 0.0, pile_head_level=-0.5, surcharge=10.0,
                                              limit_state_str_geo=850.0, serviceability_limit_state=600.0)
    return compiled, plain


class MemoryPlatform:
    """The platform's part in memory: the uploaded document is kept, the input file is a fixed one."""

    def __init__(self):
        self.documents = []

    def __call__(self):
        return self

    def _upload_temporary_file(self, stream):
        self.documents.append(stream.getvalue())
        return "memory://input"

    @staticmethod
    def _generate_temporary_file_urls():
        return "memory://upload", {}, "memory://download"


BASE = {"profiles": 8, "rows": 5000}
PLATFORM = MemoryPlatform()


def in_memory():
    p.API = PLATFORM
    p._post_on_addon_endpoint = lambda *args, **kwargs: None
    p.File = type("Stored", (), {"from_url": staticmethod(lambda url: File.from_data(b"foi"))})


@lru_cache(maxsize=1)
def models(factor):
    return build(round(BASE["profiles"] * factor), BASE["rows"])


def text_case(factor):
    compiled, plain = models(factor)

    def compiled_document():
        PLATFORM.documents.clear()
        compiled.generate_input_file()
        return PLATFORM.documents[0]

    def plain_document():
        PLATFORM.documents.clear()
        plain.generate_input_file(PLATFORM._upload_temporary_file)
        return PLATFORM.documents[0]

    def with_orjson(orjson):
        # The plain model with orjson for the text: it writes every character as it is, where json escapes those
        # outside ASCII, so its text is held to the compiled one by the values it reads back as.
        return lambda: Parsed(orjson.dumps(plain._generate_input()))

    def same(a, b):
        return json.loads(a) == json.loads(b.text) if isinstance(b, Parsed) else a == b
    return compiled_document, plain_document, same, peer("orjson", with_orjson)


class Parsed:
    """A peer's text that is compared with the compiled one by its parsed values, not by its bytes."""

    def __init__(self, text):
        self.text = text


def dictionaries_case(factor):
    compiled, plain = models(factor)
    return compiled._generate_input, plain._generate_input, lambda a, b: a == b


CASES = {"JSON text (orjson: parsed values)": text_case, "model document (dictionaries)": dictionaries_case}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--profiles", type=int, default=BASE["profiles"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--rows", type=int, default=BASE["rows"])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3)
    arguments = parser.parse_args()
    BASE.update(profiles=arguments.profiles, rows=arguments.rows)
    in_memory()
    if arguments.fresh:
        return serve_fresh(CASES, ["--fresh", *arguments.fresh])

    top = arguments.factors[-1]
    document = text_case(top)[0]()
    print(f"{round(arguments.profiles * top)} profiles of {arguments.rows} CPT rows at {top:g}x: a document of "
          f"{len(document) / 1e6:.1f} MB\n")
    del document
    growth(CASES, Path(__file__), arguments.factors, arguments.repeat,
           base=f"of {arguments.profiles} profiles of {arguments.rows} rows",
           extra=["--profiles", str(arguments.profiles), "--rows", str(arguments.rows)])


if __name__ == "__main__":
    main()
