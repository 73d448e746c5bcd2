"""Action buttons and the view interactions they carry: what the editor is sent, per declaration and per request."""
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import UserError

from tests.parametrization.element_layout import ENTITY, assert_layout, logged, state


def hidden(params, **kwargs):
    return False


def refuses(params, **kwargs):
    raise UserError("Not for this project")


def breaks(params, **kwargs):
    raise ValueError("internal detail")


def button_spec(path, ui_name, method, longpoll, button_type, always_available=False, flex=None, description=None):
    return {"name": path, "parametrization_path": path, "ui_name": ui_name, "description": description,
            "method": method, "longpoll": longpoll, "type": button_type, "alwaysAvailable": always_available,
            "flex": flex, "visible": None, "callback_exceptions": []}


# --- Interactions

@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: p.MapSelectInteraction("map_view"),
         {"type": "map_select", "view": "map_view", "include": None, "min_select": 1, "max_select": None}),
        (lambda: p.MapSelectInteraction("map_view", selection=[]),
         {"type": "map_select", "view": "map_view", "include": None, "min_select": 1, "max_select": None}),
        (lambda: p.MapSelectInteraction(None, selection=("points", "lines"), min_select=2, max_select=5),
         {"type": "map_select", "view": None, "include": ("points", "lines"), "min_select": 2, "max_select": 5}),
    ],
)
def test_map_selection_serialized(make, expected):
    assert_layout(make()._serialize(), expected)


def test_serialized_interaction_is_new_each_time_and_hands_out_a_copy_of_the_selection():
    selection = ["points"]
    interaction = p.MapSelectInteraction("map_view", selection=selection)
    first = interaction._serialize()
    first["min_select"] = 99
    first["include"].append("lines")
    second = interaction._serialize()
    assert second["min_select"] == 1 and second["include"] == ["points"] and interaction._selection is selection
    button = p.ActionButton("A", "a", interaction=interaction)
    button._generate_entity_type("a")["interaction"]["include"].clear()
    assert button._generate("a", Munch(), **ENTITY)["parametrization"]["interaction"]["include"] == ["points"]


def test_an_interaction_of_an_app_uses_the_base_serialization():
    class PickInteraction(p.Interaction):
        _type = "pick"

        def __init__(self, view):
            super().__init__(view, ["group"])

        def _serialize(self):
            return {**super()._serialize(), "extra": 1}

    assert_layout(PickInteraction("v")._serialize(), {"type": "pick", "view": "v", "include": ["group"], "extra": 1})
    with pytest.raises(TypeError, match="abstract"):
        p.Interaction("v")


def test_selection_bounds_that_cannot_be_compared_raise_the_comparison_error():
    with pytest.raises(TypeError, match="'<' not supported"):
        p.MapSelectInteraction("v", min_select="1")


# --- Field specifications

SPECIFICATIONS = [
    (lambda: p.DownloadButton("Download", "download"),
     button_spec("downloads.get", "Download", "download", False, "download-button")),
    (lambda: p.ActionButton("Analyse", "analyse"),
     button_spec("downloads.get", "Analyse", "analyse", True, "analyse-button")),
    (lambda: p.OptimizationButton("Optimise", "optimise"),
     button_spec("downloads.get", "Optimise", "optimise", True, "optimise-button")),
    (lambda: p.SetParamsButton("Set", "set_params"),
     button_spec("downloads.get", "Set", "set_params", True, "set-params-button")),
    (lambda: p.AnalyseButton("Analyse", "analyse", False),
     button_spec("downloads.get", "Analyse", "analyse", False, "analyse-button")),
    (lambda: p.OptimiseButton("Optimise", "optimise"),
     button_spec("downloads.get", "Optimise", "optimise", True, "optimise-button")),
    (lambda: p.DownloadButton("Report", "report", True, visible=hidden, always_available=True, flex=50,
                              description="Download the report"),
     button_spec("downloads.get", "Report", "report", True, "download-button", True, 50, "Download the report")),
    (lambda: p.ActionButton(None, None),
     button_spec("downloads.get", None, None, True, "analyse-button")),
]


@pytest.mark.parametrize("make, expected", SPECIFICATIONS)
def test_button_specification(make, expected):
    assert_layout(make()._generate_entity_type("downloads.get"), expected)


def test_the_interaction_is_sent_last():
    interaction = p.MapSelectInteraction("map_view", selection=["points"], max_select=3)
    spec = p.ActionButton("Analyse", "analyse", interaction=interaction)._generate_entity_type("analyse")
    expected = button_spec("analyse", "Analyse", "analyse", True, "analyse-button")
    expected["interaction"] = {"type": "map_select", "view": "map_view", "include": ["points"], "min_select": 1,
                               "max_select": 3}
    assert_layout(spec, expected)


def test_a_failing_interaction_reaches_the_form():
    class Broken(p.MapSelectInteraction):
        def _serialize(self):
            raise RuntimeError("cannot serialize")

    button = p.ActionButton("Analyse", "analyse", interaction=Broken("v"))
    with pytest.raises(RuntimeError, match="cannot serialize"):
        button._generate("analyse", Munch(), **ENTITY)


# --- Per-request state

def test_state_of_a_visible_button_is_its_specification_made_visible():
    button = p.SetParamsButton("Set", "set_params", flex=20)
    expected = button_spec("tab.set", "Set", "set_params", True, "set-params-button", flex=20)
    expected["visible"] = True
    assert_layout(button._generate("tab.set", Munch(), **ENTITY), state(expected))


def test_state_is_built_anew_for_every_request():
    button = p.DownloadButton("Download", "download")
    first = button._generate("d", Munch(), **ENTITY)
    first["parametrization"]["callback_exceptions"].append("changed")
    first["constraint_violations"].append("changed")
    second = button._generate("d", Munch(), **ENTITY)
    assert second["parametrization"]["callback_exceptions"] == [] and second["constraint_violations"] == []


def test_visibility_callback_gets_the_request_and_may_hide_the_button():
    seen = []

    def only_for_owner(params, **kwargs):
        seen.append((params, kwargs))
        return False

    params = Munch(a=1)
    result = p.DownloadButton("Download", "download", visible=only_for_owner)._generate("d", params, **ENTITY)
    assert result["parametrization"]["visible"] is False
    assert (result["callback_exceptions"], result["constraint_violations"]) == ([], [])
    assert seen == [(params, ENTITY)]


@pytest.mark.parametrize("callback, message", [(refuses, "Not for this project"), (breaks, None)])
def test_a_failing_visibility_callback_is_reported_not_raised(caplog, callback, message):
    button = p.ActionButton("Analyse", "analyse", visible=callback)
    result = button._generate("tab.analyse", Munch(), **ENTITY)
    expected = button_spec("tab.analyse", "Analyse", "analyse", True, "analyse-button")
    expected["callback_exceptions"] = [{"origin": "visible", "message": message}]
    assert_layout(result, state(expected, [{"label": "Analyse", "parametrization_path": "tab.analyse",
                                            "message": message}]))
    [(_, text, error)] = logged(caplog)
    assert text == "" and type(error) is (UserError if message else ValueError)


def test_buttons_take_no_dynamic_array_name():
    with pytest.raises(TypeError, match="unexpected keyword argument 'dynamic_array_name'"):
        p.DownloadButton("D", "d")._generate("d", Munch(), dynamic_array_name="rows", **ENTITY)


def test_an_app_button_describes_itself_through_its_own_specification():
    class Tagged(p.DownloadButton):
        def _generate_entity_type(self, name):
            return {**super()._generate_entity_type(name), "tag": "mine"}

    result = Tagged("D", "d", visible=False)._generate("d", Munch(), **ENTITY)["parametrization"]
    assert (result["tag"], result["visible"]) == ("mine", False)


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda b: b._generate_entity_type(5), "name"),
        (lambda b: b._generate(5, Munch(), **ENTITY), "name"),
        (lambda b: b._generate("d", Munch(), entity_id=1, entity_name=1), "entity_name"),
    ],
)
def test_paths_and_names_must_be_text(call, argument):
    with pytest.raises(TypeError, match=f"^Argument '{argument}' has incorrect type \\(expected str, got int\\)$"):
        call(p.DownloadButton("D", "d"))
