"""Documentation texts that apps read through help(): the fixed texts, word for word, whitespace included.

Three tables: texts that are the whole documentation, openings (a text the documentation begins with; a
closing line feed pins that the text is the whole first line) and passages (texts found inside it).
"""
import importlib

import pytest


def resolve(path):
    """The object at a dotted path: a module, then attributes (classes, methods, properties, enumerations)."""
    parts = path.split(".")
    for end in range(len(parts), 0, -1):
        try:
            obj = importlib.import_module(".".join(parts[:end]))
        except ModuleNotFoundError:
            continue
        for name in parts[end:]:
            obj = obj.__dict__[name] if isinstance(obj, type) and name in obj.__dict__ else getattr(obj, name)
            if isinstance(obj, (staticmethod, classmethod)):
                obj = obj.__func__
        return obj
    raise LookupError(path)


PRIVILEGED = (
    "\n"
    ":param privileged: bypass the user access restrictions managed by the admin of an application.\n"
    "\n"
    "    .. warning:: If not used properly, (confidential) information which SHOULD NOT be accessible by a user may\n"
    "      leak (for instance by including data in a view). Please consider the following when using this flag:\n"
    "\n"
    "      - Make sure the app's admin is aware that the code circumvents certain permissions at specific places.\n"
    "      - Make sure to test the implementation thoroughly, to ensure no confidential data is leaked.\n"
    "\n"
    "    API calls can only bypass the restrictions if the key `uses_privileged_api` is set to true in the manifest. \n"
    "    This is to provide an additional layer of security / awareness.\n"
)

ENTIQA = "tessam.entiqa."
PARAMS = "tessam.parametrization."
FO = "tessam.external.framix.object."
FRAMIX = "tessam.external.framix.framix."
SEDVORA = "tessam.external.sedvora."
STRUKEL = "tessam.external.strukel."

FROM_MODEL = "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    "
MODEL_OBJECTS = ["Reference", "Material", "Node", "CrossSection", "Line", "Member", "Domain", "NodeSupport",
                 "LineSupport", "LoadCase", "Load", "LoadCombination", "_Calculation", "Section"]
INTERFACES = {
    "ReferenceInterface": "references", "MaterialInterface": "materials", "NodeInterface": "nodes",
    "CrossSectionInterface": "cross_sections", "LineInterface": "lines", "DomainInterface": "domains",
    "NodeSupportInterface": "node_supports", "LineSupportInterface": "line_supports",
    "LoadCaseInterface": "load_cases", "LoadInterface": "loads", "LoadCombinationInterface": "load_combinations",
    "SectionInterface": "sections",
}
MODEL_PROPERTIES = {
    "references": "Interface for creating reference points, vectors, axes, planes and angles.",
    "materials": "Interface for creating materials.",
    "nodes": "Interface for creating nodes.",
    "cross_sections": "Interface for creating cross-sections.",
    "lines": "Interface for creating lines, beams, etc.",
    "domains": "Interface for creating domains.",
    "node_supports": "Interface for creating node supports.",
    "line_supports": "Interface for creating line supports.",
    "load_cases": "Interface for creating load cases.",
    "loads": "Interface for creating loads.",
    "load_combinations": "Interface for creating load combinations.",
    "sections": "Interface for creating sections, on which results can be obtained.",
    "results": "Interface for requesting results from the worker (only requested results will be returned).",
}

# (dotted path, the whole documentation)
WHOLE = [
    (ENTIQA + "_ResolvedEntity",
     "Entity that has been resolved through a get-request. Can be done both with or without params."),
    (ENTIQA + "Entity.last_saved_params", "Get the params of the last saved entity revision."),
    (ENTIQA + "Entity.last_saved_summary", "Get the summary of the last saved entity revision."),
    (ENTIQA + "Entity.parent", "Get the parent of the entity.\n" + PRIVILEGED + "\n"),
    (ENTIQA + "_API.get_entity", "Get the entity with given id.\n\n:param id_: entity_id\n" + PRIVILEGED + "\n"),
    (ENTIQA + "_API.get_entity_parent", "Get the parent entity of the entity with given id.\n" + PRIVILEGED + "\n"),
    (ENTIQA + "_API.get_current_user", "Retrieve information on the current user."),
    (ENTIQA + "Entity.revisions", "Get all revisions of the entity."),
    (ENTIQA + "User.full_name", "User's full name (first name + last name)."),
    ("tessam.geo._ClassificationMethod", "Abstract class to allow new classification methods to be added"),
    (PARAMS + "TextAreaField", " Multiple lines textual input. For one line use TextField. "),
    (PARAMS + "NumberField._handle_min_constraint", " Min constraint handler. "),
    (PARAMS + "NumberField._handle_max_constraint", " Max constraint handler. "),
    (PARAMS + "BoolOperator._evaluate", "Evaluate the operator."),
    (PARAMS + "Interaction._type", "Type of interaction, required for frontend."),
    (PARAMS + "_ActionButton._button_type", "Type definition necessary for frontend"),
    *[(PARAMS + name + "._type", "Type of select field required for frontend.")
      for name in ["_EntityField", "_EntitySelectField", "_EntityOptionField", "_EntityMultiField",
                   "_EntityMultiSelectField"]],
    (FO + "_FramixObject.object_id", "ID of the object in FRAMIX."),
    (FO + "_FramixObject.name", "Name of the object in FRAMIX."),
    (FO + "HingeOnBeam.freedom", "ux, uy, uz, fix, fiy, fiz"),
    (FO + "HingeOnBeam.stiffness", "ux, uy, uz, fix, fiy, fiz"),
    (FO + "Concrete.ECPart", "- **GENERAL** - concrete EN 1992-1-1\n- **BRIDGES** - concrete EN 1992-2"),
    (FO + "CrossSection", "Abstract base class of all cross sections."),
    (FO + "ComposedCrossSection", "Abstract base class of all cross sections, composed of two materials."),
    (FO + "LineSupport", " Abstract base class of all line supports. "),
    (FO + "LoadCase", " Abstract base class of all load cases. "),
    (FO + "FreeLoad", " Abstract base class of all free loads. "),
    (FRAMIX + "CalcSetting", "Enumeration of calculation settings:"),
    (FRAMIX + "ResultType", "Enumeration of result types:"),
    (SEDVORA + "_CurveList", " Boundaries and Pl-lines are curve lists. "),
    (SEDVORA + "_PlLine", " Piezometric level line. "),
    (SEDVORA + "_Boundary", " Boundary. "),
    (SEDVORA + "_CurveList.area_above_horizontal", " Area above horizontal line defined by y-coordinate. "),
    (STRUKEL + "Object", "\n    Abstract base class of all Strukel objects. Do not use this __init__ directly.\n    "),
    (STRUKEL + "Object.id", " Object id. "),
    *[(STRUKEL + name, FROM_MODEL) for name in MODEL_OBJECTS],
    (STRUKEL + "Material.DesignCode", " National design code. "),
    (STRUKEL + "CrossSection.Process", " Manufacturing process. "),
    (STRUKEL + "Domain.SurfaceType", " Finite element type. "),
    (STRUKEL + "Domain.MeshType", " Contour division method. "),
    (STRUKEL + "Domain.MeshGeometry", " Mesh geometry type. "),
    (STRUKEL + "Domain.EccentricityType", " Type of eccentricity. "),
    (STRUKEL + "LineSupport.NonLinearity", " Type of non-linear behavior. "),
    (STRUKEL + "Line.start_node", " Start node of the line. "),
    (STRUKEL + "Line.end_node", " End node of the line. "),
    *[(STRUKEL + name, f"Do not use this __init__ directly, but use :attr:`Model.{prop}`")
      for name, prop in INTERFACES.items()],
    *[(STRUKEL + "Model." + prop, doc) for prop, doc in MODEL_PROPERTIES.items()],
]

# (dotted path, the text the documentation begins with)
OPENINGS = [
    (ENTIQA + "API",
     " Starting point of making an API call to, for example, retrieve properties of a parent or child entity."),
    (ENTIQA + "_API.get_root_entities", "Get the root entities.\n"),
    (ENTIQA + "_API.get_entity_children", "Get the child entities of the entity with given id.\n"),
    (ENTIQA + "_API.get_entity_siblings", "Get the sibling entities of the entity with given id.\n"),
    (ENTIQA + "_API.get_entities_by_type", "Get all entities of the given type.\n"),
    (ENTIQA + "Entity.children", "Get the child entities.\n"),
    (ENTIQA + "Entity.siblings", "Get the sibling entities.\n"),
    (ENTIQA + "_API.get_entity_revisions", " Get all revisions of the entity with given id.\n"),
    (ENTIQA + "_API.create_child_entity",
     " Create a child entity with given name and type from parent entity with given id.\n"),
    (ENTIQA + "Entity.create_child", " Create a child entity with given name and type.\n"),
    (ENTIQA + "_API.set_entity_params", " Create a new revision of the entity with given id, storing given params.\n"),
    (ENTIQA + "Entity.set_params", " Create a new revision of the entity, storing given params.\n"),
    (ENTIQA + "_API.rename_entity", " Rename the entity with given id (creates a revision).\n"),
    (ENTIQA + "Entity.rename", " Rename the entity (creates a revision).\n"),
    (ENTIQA + "_API.delete_entity", " Delete the entity with given id.\n"),
    (ENTIQA + "Entity.delete", " Delete the entity.\n"),
    (ENTIQA + "User.__init__", "User information.\n"),
    (ENTIQA + "_API._generate_temporary_file_urls",
     "Generate temporary upload and download url required for file upload.\n"),
    (ENTIQA + "_API._upload_temporary_file",
     "The file is uploaded using a temporary upload link and a temporary download url is returned.\n"),
    ("tessam.geo.PiezoLine", "Class to represent a Piezo line.\n"),
    ("tessam.geo.PositionalSoilLayout", "A subclass of SoilLayout that adds an x location.\n"),
    (PARAMS + "Parametrization",
     "The Parametrization class functions as the basis of the parameter set of an entity."),
    (PARAMS + "NumberField._handle_min_max_constraint", "Min / max constraint handler\n"),
    *[(FO + name + ".__init__", f"Do not use this __init__ directly, but create the object by "
                                f":meth:`~.framix.Model.{method}`\n")
      for name, method in [("Node", "create_node"), ("Beam", "create_beam"), ("CrossLink", "create_cross_link"),
                           ("ArbitraryProfileSpan", "create_arbitrary_profile_span"),
                           ("ArbitraryProfile", "create_arbitrary_profile")]],
    *[(FO + name + ".__init__", f"Do not use this __init__ directly, but create the object by "
                                f":meth:`~.framix.Model.{method}`.\n")
      for name, method in [("HingeOnBeam", "create_hinge_on_beam"), ("HingeOnPlane", "create_hinge_on_plane")]],
    (FO + "Material.__init__",
     "Reference to an existing material in the .esa template file in which the xml input file will be loaded.\n"),
    (SEDVORA + "Model1D", "Model for a 1D sedvora analysis.\n"),
    (SEDVORA + "Model2D", "Model for a 2D sedvora analysis.\n"),
    (STRUKEL + "CircleArc.__init__",
     " Circular arc defined by its center, normal vector and angle. Used in various methods, in conjunction with\n"
     "        a start and end point.\n"
     "\n"
     "        :param center: (x, y, z) position [m] of the arc's center point.\n"
     "        :param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.\n"
     "        :param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start point.\n"),
    (STRUKEL + "Line.define_as_beam", "Define the line as beam with given material and cross-section.\n"),
    (STRUKEL + "Line.split_by_number", "Split the line in 'n' equal parts.\n"),
    (STRUKEL + "Domain.generate_mesh", "Generate a mesh on the domain.\n"),
    (STRUKEL + "Domain.set_eccentricity", "Set eccentricity for the domain.\n"),
    (STRUKEL + "StrukelAnalysis.get_results", "Retrieve the results (only if return_results = True).\n"),
    (STRUKEL + "StrukelAnalysis.get_model_file", "Retrieve the model file (only if return_model = True).\n"),
    (STRUKEL + "StrukelAnalysis.get_result_file", "Retrieve the result file (only if return_results = True).\n"),
    (STRUKEL + "ResultInterface.nodal_displacements", "Request nodal displacements for all load cases or combinations.\n"),
    (STRUKEL + "ResultInterface.nodal_support_forces",
     "Request nodal support forces for all load cases or combinations.\n"),
    (STRUKEL + "ResultInterface.line_forces", "Request line forces for all load cases or combinations.\n"),
    (STRUKEL + "ResultInterface.section_surface_forces",
     "Request section chain's surface forces for given load combinations.\n"),
    (STRUKEL + "ResultInterface.section_surface_stresses",
     "Request section chain's surface stresses for given load combinations.\n"),
    (STRUKEL + "ReferenceInterface.create_point", "Create a reference point.\n"),
    (STRUKEL + "ReferenceInterface.create_vector", "Create a reference vector.\n"),
    (STRUKEL + "ReferenceInterface.create_axis", "Create a reference axis.\n"),
    (STRUKEL + "ReferenceInterface.create_plane", "Create a reference plane.\n"),
    (STRUKEL + "ReferenceInterface.create_angle", "Create a reference angle.\n"),
    (STRUKEL + "MaterialInterface.create_concrete_eurocode", "Create a concrete material according to the Eurocode.\n"),
    (STRUKEL + "MaterialInterface.add_from_catalog", "Adds a material from the catalog.\n"),
    (STRUKEL + "CrossSectionInterface.create_circular", "Create a circular cross-section with given diameter.\n"),
    (STRUKEL + "CrossSectionInterface.create_rectangular",
     "Create a rectangular cross-section with given width and height.\n"),
    (STRUKEL + "LineInterface.create", "Create a line between start and end node.\n"),
    (STRUKEL + "LineInterface.define_as_beam", "Define a line as beam with given material and cross-section.\n"),
    (STRUKEL + "LineInterface.split_by_number", "Split a line in 'n' equal parts.\n"),
    (STRUKEL + "DomainInterface.create", "Create a domain from given lines.\n"),
    (STRUKEL + "DomainInterface.generate_mesh_on_domains", "Generate a mesh on one or more domains.\n"),
    (STRUKEL + "DomainInterface.set_eccentricity", "Set eccentricity for a domain.\n"),
    (STRUKEL + "NodeSupportInterface.create_relative_to_member",
     "Create a nodal support, relative to the member's local coordinate system.\n"),
    (STRUKEL + "LineSupportInterface.create_on_member",
     "Create a line support on a member (beam), in the member's coordinate system.\n"),
    (STRUKEL + "LoadCaseInterface.create", "Create a load case.\n"),
    (STRUKEL + "LoadInterface.create_domain_linear", "Create a linear distributed load on a domain.\n"),
    (STRUKEL + "LoadInterface.create_domain_constant", "Create a constant distributed load on a domain.\n"),
    (STRUKEL + "LoadInterface.create_domain_self_weight", "Create a self-weight load on a domain.\n"),
    (STRUKEL + "LoadInterface.create_beam_self_weight", "Create a self-weight load on a member (beam).\n"),
    (STRUKEL + "LoadCombinationInterface.create", "Create a load combination from given load cases and factors.\n"),
    (STRUKEL + "SectionInterface.create", "Create a section (segment) from coordinates, to obtain results from.\n"),
]

CACHING = "Be aware that changes made using this method might not be reflected in subsequent API calls"
FILE_CLOSING = ":return: File object (SourceType.URL)\n:raises ValueError: if file does not have a file associated with it.\n"

# (dotted path, texts the documentation holds, each word for word)
PASSAGES = [
    (ENTIQA + "_memoize", ("should only be used on _API class", "works on non-serializable results",
                           "only in memory cache", "should only last during job",
                           "For example, f(1, y=2) and f(x=1, y=2) will be treated as two different entries.",
                           "Prefer to use functions with kwargs only to prevent this.")),
    (ENTIQA + "_API.create_child_entity",
     ("It is currently not possible to create a file-type entity", CACHING, "because of memoization.")),
    (ENTIQA + "Entity.create_child",
     ("It is currently not possible to create a file-type entity", CACHING, "because of internal caching.")),
    (ENTIQA + "_API.set_entity_params", (CACHING, "because of memoization.")),
    (ENTIQA + "Entity.set_params", (CACHING, "because of memoization.")),
    (ENTIQA + "_API.rename_entity", (CACHING, "because of memoization.")),
    (ENTIQA + "Entity.rename", (CACHING, "because of memoization.")),
    (ENTIQA + "Entity", ("Do not instantiate this class directly, it is created by the API.",)),
    (ENTIQA + "EntityList", ("Do not instantiate this class directly, it is created by the API.",)),
    (ENTIQA + "_ResolvedEntity.__init__", ("Note that these should be the deserialized params!", "Deserialized summary.")),
    (ENTIQA + "_API.get_root_entities", ("True to include the parameters of the root entities.",
                                         "Only filters the entities of the defined type(s) (default = None, returns all).")),
    (ENTIQA + "_API.get_entity_children", ("True to include the parameters of the child entities.",
                                           "Only filters the entities of the defined type(s) (default = None, returns all).")),
    (ENTIQA + "_API.get_entity_siblings", ("True to include the parameters of the sibling entities.",
                                           "Only filters the entities of the defined type(s) (default = None, returns all).")),
    (ENTIQA + "_API.get_entities_by_type",
     ("True to include the parameters of the child entities.", "entity type to get all entities for.")),
    (ENTIQA + "Entity.children", ("True to include the parameters of the child entities.",
                                  "Only filters the entities of the defined type(s) (default = None, returns all).")),
    (ENTIQA + "Entity.siblings", ("True to include the parameters of the sibling entities.",
                                  "Only filters the entities of the defined type(s) (default = None, returns all).")),
    (ENTIQA + "_API.get_entity_revisions", (":param entity_id: id of the entity to get the revisions from.",)),
    (ENTIQA + "_API.get_entity_file", (PRIVILEGED + "\n\n" + FILE_CLOSING,)),
    (ENTIQA + "Entity.get_file", (FILE_CLOSING,)),
    (ENTIQA + "EntityType.__init__", ("Entity type name (not label)", "Unique ID of the entity type")),
    (ENTIQA + "EntityRevision",
     ("Stored params in the entity's revision.", "Date(time) of creation of the entity's revision.")),
    ("tessam.geo.PiezoLine", ("Essentially, this is a polyline with a flag added to mark the phreatic polyline.",)),
    ("tessam.geo.PositionalSoilLayout", ("This can be useful to generate a Soil Layout 2D",)),
    ("tessam.geo.SoilLayout.filter_layers_on_thickness", ("situation A", "situation B")),
    (FO + "Material.__init__", ("ID of the existing material.", "name of the existing material.")),
    (FO + "ArbitraryProfileSpan.TypeOfCss",
     ("The cross-section of the span is constant.", "A standard haunch is inserted into the span.",
      "Two cross-sections corresponding to the two end-points of the span are defined.",
      "The cross-section varies over the span from one section to the other.")),
    (FO + "ArbitraryProfileSpan.Alignment", ('"Default"', '"Centre line"', '"Top surface"', '"Bottom surface"',
                                             '"Left surface"', '"Right surface"')),
    (FO + "LoadGroup.LoadTypeOption",
     ("Domestic", "Offices", "Congregation", "Shopping", "Storage", "Vehicle <30kN", "Vehicle >30kN", "Roofs",
      "Snow", "Wind", "Temperature", "Rain water", "Construction loads")),
    (FRAMIX + "OutputFileParser", ('"Reactions"', '"2D internal forces"')),
    (STRUKEL + "Line.split_by_number", ("number of parts after the split",)),
    (STRUKEL + "StrukelAnalysis.__init__",
     ("If True, an analysis will be run and the result file is returned.", "If True, the model file is returned.")),
    (STRUKEL + "StrukelAnalysis.get_results", ('"Forces"', '"Displacements"', '"Sections"')),
    (STRUKEL + "StrukelAnalysis.get_model_file", ("::version(v13.5.0)",)),
    (STRUKEL + "StrukelAnalysis.get_result_file", ("::version(v13.5.0)",)),
    (STRUKEL + "MaterialInterface.create_concrete_eurocode", ("(default: auto)",)),
    (STRUKEL + "CrossSectionInterface.create_circular", ("(default: auto)",)),
    (STRUKEL + "CrossSectionInterface.create_rectangular", ("(default: other)", "(default: auto)")),
    (STRUKEL + "LineInterface.create", ("(default: straight line)",)),
    (STRUKEL + "LineInterface.define_as_beam", ("(default: same as css_start)", "(default: auto)")),
    (STRUKEL + "DomainInterface.generate_mesh_on_domains", ("(default: uniform)", "(default: false)")),
    (STRUKEL + "LoadCaseInterface.create", ("(default: auto)",)),
    (STRUKEL + "LoadCombinationInterface.create", ("(default: auto)",)),
    (STRUKEL + "SectionInterface.create", ("(default: auto)",)),
    ("tessam.external.dynamo.convert_geometry_to_glb",
     (":param file: Dynamo geometry file (.json).", ":param filter: Filter geometric objects by id (default: include all).")),
]


@pytest.mark.parametrize("path, expected", WHOLE, ids=[path for path, _ in WHOLE])
def test_whole_documentation(path, expected):
    assert resolve(path).__doc__ == expected


@pytest.mark.parametrize("path, opening", OPENINGS, ids=[path for path, _ in OPENINGS])
def test_documentation_opening(path, opening):
    doc = resolve(path).__doc__
    assert doc is not None and doc.startswith(opening), doc


@pytest.mark.parametrize("path, passages", PASSAGES, ids=[path for path, _ in PASSAGES])
def test_documentation_passages(path, passages):
    doc = resolve(path).__doc__
    assert doc is not None
    assert [text for text in passages if text not in doc] == []
