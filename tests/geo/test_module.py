import inspect
import subprocess
import sys
import textwrap

import pytest

from tessam import core, errors, geo, geometry, views

IMPORTED = [
    "base64", "math", "os", "warnings", "functools", "ABC", "abstractmethod", "BytesIO", "StringIO",
    "cast", "Dict", "List", "Optional", "Tuple", "Union",
    "Color", "ISCLOSE_RTOL", "ISCLOSE_ATOL", "_post_on_addon_endpoint", "File",
    "GEFClassificationError", "GEFParsingError",
    "CircularExtrusion", "Group", "Line", "Material", "Point", "Polyline", "Polygon", "TransformableObject",
    "Label", "np", "pd", "plt", "Rectangle", "Munch", "munchify", "unmunchify",
]
CREATED = [
    "GEFParsingException", "_ClassificationMethod", "RobertsonMethod", "TableMethod",
    "NormalizedSoilBehaviourTypeIndexMethod", "_QualificationTablePlot", "GEFData", "GEFFile", "gef_visualization",
    "Soil", "UndefinedSoil", "PiezoLine", "SoilLayer", "SoilLayer2D", "SoilLayout",
    "_get_replacement_dict_from_soil_layer_block", "PositionalSoilLayout", "SoilLayout2D",
    "_loop_through_bottom_layout", "_loop_through_top_layout", "_follow_left_portion_of_top_profile",
    "_follow_right_portion_of_top_profile", "_follow_left_portion_of_bottom_profile",
    "_follow_right_portion_of_bottom_profile", "_follow_old_layer_profiles", "_check_soil_layouts",
]


def test_module_binds_its_imports_then_its_classes_and_functions_in_order():
    names = [name for name in vars(geo) if not (name.startswith("__") and name.endswith("__"))]
    assert names == IMPORTED + CREATED
    for name in CREATED[1:]:
        made = getattr(geo, name)
        assert made.__module__ == "tessam.geo" and made.__qualname__ == name
    assert geo.SoilLayout.update_layers.__qualname__ == "SoilLayout.update_layers"


@pytest.mark.parametrize("name, source", [
    ("Color", core), ("File", core), ("_post_on_addon_endpoint", core), ("ISCLOSE_RTOL", core),
    ("GEFParsingError", errors), ("GEFClassificationError", errors), ("Polyline", geometry), ("Point", geometry),
    ("Label", views),
])
def test_imported_names_are_the_other_modules_own_objects(name, source):
    assert getattr(geo, name) is getattr(source, name)


def test_library_names_and_the_old_error_name():
    import matplotlib.patches
    import matplotlib.pyplot
    import munch
    import numpy
    import pandas
    assert (geo.np, geo.pd, geo.plt, geo.Rectangle) == (numpy, pandas, matplotlib.pyplot, matplotlib.patches.Rectangle)
    assert geo.munchify is munch.munchify and geo.Munch is munch.Munch
    assert geo.GEFParsingException is errors.GEFParsingError
    with pytest.raises(geo.GEFParsingException):
        geo.SoilLayout([]).append({})


def test_class_tree():
    assert type(geo._ClassificationMethod) is type(geo.ABC)
    for name in ("RobertsonMethod", "TableMethod", "NormalizedSoilBehaviourTypeIndexMethod"):
        assert getattr(geo, name).__bases__ == (geo._ClassificationMethod,)
    assert geo.PiezoLine.__bases__ == (geometry.Polyline,)
    assert geo.UndefinedSoil.__bases__ == (geo.Soil,)
    assert geo.PositionalSoilLayout.__bases__ == (geo.SoilLayout,)
    for name in ("GEFData", "GEFFile", "Soil", "SoilLayer", "SoilLayout", "_QualificationTablePlot"):
        assert getattr(geo, name).__bases__ == (object,) and type(getattr(geo, name)) is type
    assert geo.PiezoLine.__doc__ == ("Class to represent a Piezo line.\n\n"
                                     "Essentially, this is a polyline with a flag added to mark the phreatic polyline.")
    assert geo._ClassificationMethod.__doc__ == "Abstract class to allow new classification methods to be added"
    assert geo.PositionalSoilLayout.__doc__.startswith("A subclass of SoilLayout that adds an x location.")


def test_abstract_base_and_its_fallback():
    with pytest.raises(TypeError):
        geo._ClassificationMethod()

    class Reaching(geo._ClassificationMethod):
        def get_method_params(self):
            return super().get_method_params()

    with pytest.raises(NotImplementedError, match="^fallback to _ClassificationMethod baseclass$"):
        Reaching().get_method_params()
    assert isinstance(geo.RobertsonMethod([]), geo._ClassificationMethod)


@pytest.mark.parametrize("make, name", [
    (lambda: geo.SoilLayout([]), "top"), (lambda: geo.SoilLayout([]), "bottom"),
    (lambda: geo.SoilLayout([]), "number_of_layers"),
    (lambda: geo.SoilLayer(geo.UndefinedSoil(), 0, 1), "thickness"),
    (lambda: geo.UndefinedSoil(), "color"),
    (lambda: geo._QualificationTablePlot("f", []), "body"),
])
def test_derived_values_are_read_only(make, name):
    with pytest.raises(AttributeError):
        setattr(make(), name, 1)


def test_soils_are_not_hashable():
    for soil in (geo.Soil("clay", geo.Color(0, 0, 0)), geo.UndefinedSoil()):
        with pytest.raises(TypeError):
            hash(soil)


def test_signatures():
    sig = inspect.signature
    assert str(sig(geo.SoilLayout.filter_layers_on_thickness)) == (
        "(self, min_layer_thickness: float, merge_adjacent_same_soil_layers: bool = False) -> 'SoilLayout'")
    assert str(sig(geo.NormalizedSoilBehaviourTypeIndexMethod.__init__)) == (
        "(self, ic_table: List[dict], ground_water_level: float, specific_weight_soil: float, "
        "resolution: float = None)")
    assert str(sig(geo.GEFFile.from_file)) == (
        "(file_path: Union[str, bytes, os.PathLike], encoding: str = 'ISO-8859-1') -> 'GEFFile'")
    assert list(sig(geo.gef_visualization).parameters) == [
        "gef_data", "soil_layout_original", "soil_layout_user", "as_file"]
    assert sig(geo.gef_visualization).parameters["as_file"].kind is inspect.Parameter.KEYWORD_ONLY
    with pytest.raises(TypeError, match="positional"):
        geo.gef_visualization(1, 2, 3, True)
    assert list(sig(geo._QualificationTablePlot._get_plot_values_parameter_in_row).parameters) == [
        "material_entry", "variable", "lower_bound", "upper_bound"]


@pytest.mark.parametrize("member, parameters", [
    (geo.SoilLayer2D.__init__, ["self", "soil", "top_profile", "bottom_profile", "properties", "piezo_line_top",
                                "piezo_line_bottom"]),
    (geo.SoilLayer2D.visualize_geometry, ["self", "visualize_border", "opacity", "material"]),
    (geo.SoilLayout2D.__init__, ["self", "soil_layers", "piezo_lines"]),
    (geo.SoilLayout2D.from_single_soil_layout, ["soil_layout", "left_boundary", "right_boundary", "top_profile",
                                                "piezo_lines"]),
    (geo.SoilLayout2D.combine_soil_layouts_2d, ["soil_layouts_2d"]),
    (geo.SoilLayout2D.split, ["self", "split_lines"]),
    (geo._loop_through_top_layout, ["bottom_soil_layout", "top_soil_layout", "seem"]),
    (geo._follow_right_portion_of_bottom_profile, ["top_right_boundary", "bottom_soil_layout", "layer", "seem"]),
    (geo._check_soil_layouts, ["soil_layouts"]),
])
def test_two_dimensional_members_take_their_parameters(member, parameters):
    assert list(inspect.signature(member).parameters) == parameters


def test_loading_ignores_library_warnings_and_restores_the_filters():
    # numpy is made to warn while it loads; the process turns every warning into an error.
    script = textwrap.dedent("""
        import sys, warnings, importlib.abc
        warnings.simplefilter("error")
        class Warn(importlib.abc.MetaPathFinder):
            def find_spec(self, name, path, target=None):
                if name in ("numpy", "pandas", "munch"):
                    warnings.warn("loading " + name, DeprecationWarning)
                return None
        sys.meta_path.insert(0, Warn())
        import tessam.views
        before = list(warnings.filters)
        import tessam.geo
        assert warnings.filters == before, (warnings.filters, before)
        print("ok")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert result.stdout.strip() == "ok", result.stderr
