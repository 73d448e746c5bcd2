"""The structural module's body: its names in order, where each comes from, and what a star import binds."""
import subprocess
import sys
import typing
import xml.etree.ElementTree

import tessam.core
import tessam.errors
import tessam.external.external_program
import tessam.geometry
from tessam.external.framix import framix as f
from tessam.external.framix import object as o

OBJECT_CLASSES = [
    "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam", "CrossSection",
    "RectangularCrossSection", "CircularCrossSection", "LineSupportLine", "LineSupportSurface", "OpenSlab", "RigidArm",
    "Plane", "Node", "PointSupport", "LineLoad", "PointLoad", "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad",
    "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad", "LoadGroup", "LoadCase", "LoadCombination", "ResultClass",
    "PermanentLoadCase", "VariableLoadCase", "IntegrationStrip", "MeshSetup", "PointMomentNode", "HingeOnBeam",
    "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction", "Subsoil", "SurfaceSupportSurface",
    "CircularHollowCrossSection", "CircularComposedCrossSection", "HingeOnPlane", "Orthotropy", "LineMomentOnBeam",
    "LineMomentOnPlane", "SectionOnPlane", "InternalEdge", "Layer", "PointSupportLine", "NumericalCrossSection",
    "PointLoadNode", "SolverSetup", "LibraryCrossSection", "ProjectData", "CrossLink"]
TYPING = ["Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast"]
ERRORS = ["ExecutionError", "LicenseError", "InternalError", "FramixParsingError"]
NAMES = (["base64", "gzip", "json", "ET", "Enum", "BytesIO"] + TYPING + ["_post_on_addon_endpoint", "File"] + ERRORS
         + ["Vector", "ExternalProgram", "_StreamedDict"] + OBJECT_CLASSES
         + ["CalcSetting", "ResultType", "FramixAnalysis", "Model", "OutputFileParser"])
OWN = ["CalcSetting", "ResultType", "FramixAnalysis", "Model", "OutputFileParser"]


def test_names_in_order_and_from_their_sources():
    assert [name for name in vars(f) if not name.startswith("__")] == NAMES
    assert f.__doc__ is None and not hasattr(f, "__all__")
    assert f.ET is xml.etree.ElementTree and f.File is tessam.core.File and f.Vector is tessam.geometry.Vector
    assert f._post_on_addon_endpoint is tessam.core._post_on_addon_endpoint
    assert f.ExternalProgram is tessam.external.external_program.ExternalProgram
    assert f._StreamedDict is tessam.external.external_program._StreamedDict
    assert all(getattr(f, name) is getattr(typing, name) for name in TYPING)
    assert all(getattr(f, name) is getattr(tessam.errors, name) for name in ERRORS)
    assert all(getattr(f, name) is getattr(o, name) for name in OBJECT_CLASSES)
    assert all(getattr(f, name).__module__ == "tessam.external.framix.framix" for name in OWN)
    assert f.FramixAnalysis.__bases__ == (f.ExternalProgram,) and f.OutputFileParser.__bases__ == (object,)


def test_a_star_import_binds_every_public_name():
    bound = {}
    exec("from tessam.external.framix.framix import *", bound)
    assert set(bound) - {"__builtins__"} == {name for name in NAMES if not name.startswith("_")}


def test_a_fresh_interpreter_loads_the_object_module_with_it():
    code = ("import sys; import tessam.external.framix.framix; "
            "print('tessam.external.framix.object' in sys.modules)")
    assert subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout == "True\n"
