import warnings

import pytest

from tessam import views
from tessam.errors import ViewError
from tessam.views import (DataGroup, DataResult, DataView, GeoJSONResult, GeoJSONView, GeometryAndDataView,
                          GeometryView, ImageView, MapResult, MapView, PNGResult, View)

DEPRECATED = ["SVGView", "SVGAndDataView", "PNGView", "PNGAndDataView", "JPGView", "JPGAndDataView"]


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


def quietly(make):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return make()


# --- The view definition


def test_view_definition(no_warnings):
    definition = DataView("Cost breakdown", 2)._serialize()
    assert list(definition) == ["label", "duration_guess", "description", "update_label", "view_settings",
                                "view_type"]
    assert definition == {"label": "Cost breakdown", "duration_guess": 2, "description": None, "update_label": None,
                          "view_settings": {}, "view_type": "data"}


def test_further_keywords_are_the_view_settings():
    view = DataView("Costs", 2, description="All costs", update_label="Refresh", zoom=[1, 2], flag=None)
    assert (view._label, view._duration_guess, view._description, view._update_label) == (
        "Costs", 2, "All costs", "Refresh")
    definition = view._serialize()
    assert definition["view_settings"] == {"zoom": [1, 2], "flag": None}
    assert list(definition["view_settings"]) == ["zoom", "flag"]
    assert definition["view_settings"] is view._view_settings is view._serialize()["view_settings"]


@pytest.mark.parametrize("name, result", [(name, cls._result_type) for name, cls in vars(views).items()
                                          if isinstance(cls, type) and issubclass(cls, View) and cls is not View])
def test_view_type_follows_the_result_class(name, result):
    view = quietly(lambda: getattr(views, name)("Label", 1))
    assert view._serialize()["view_type"] == result._view_type_name


@pytest.mark.parametrize(
    "keywords, settings",
    [({}, {"view_mode": "3D", "default_shadow": False, "up_axis": [0, 0, 1]}),
     ({"up_axis": "Y"}, {"view_mode": "3D", "default_shadow": False, "up_axis": [0, 1, 0]}),
     ({"view_mode": "2D", "default_shadow": True}, {"view_mode": "2D", "default_shadow": True, "up_axis": [0, 0, 1]}),
     ({"view_mode": "perspective", "default_shadow": "yes"},
      {"view_mode": "perspective", "default_shadow": "yes", "up_axis": [0, 0, 1]})],
)
@pytest.mark.parametrize("cls", [GeometryView, GeometryAndDataView])
def test_geometry_view_settings(cls, keywords, settings):
    view = cls("3D", 1, description="Model", **keywords)
    assert view._view_settings == settings and list(view._view_settings) == list(settings)
    assert view._description == "Model"


# --- Refused constructions


@pytest.mark.parametrize(
    "make, error, message",
    [(lambda: DataView("L", 1, description="d" * 201), ValueError,
      "The 'description' in View L exceeds the maximum number of characters (201 / 200)"),
     (lambda: DataView(None, 1, description="é" * 250), ValueError,
      "The 'description' in View None exceeds the maximum number of characters (250 / 200)"),
     (lambda: DataView("L", 1, update_label="u" * 31), ValueError,
      "The 'update_label' in View L exceeds the maximum number of characters (31 / 30)"),
     (lambda: DataView(None, 1), ViewError, "Input argument 'label' should be of type string."),
     (lambda: DataView(None, 1.5), ViewError, "Input argument 'label' should be of type string."),
     (lambda: DataView("L", True), ViewError, "Input argument 'duration_guess' should be an integer."),
     (lambda: DataView("L", 2.0), ViewError, "Input argument 'duration_guess' should be an integer."),
     (lambda: DataView("L", type("Count", (int,), {})(2)), ViewError,
      "Input argument 'duration_guess' should be an integer."),
     (lambda: DataView(3, 1), TypeError, "Argument 'label' has incorrect type (expected str, got int)"),
     (lambda: GeometryView("L", 1, up_axis="Y", view_mode="2D"), ValueError,
      "Cannot set 'up_axis' if view_mode is set to '2D'."),
     (lambda: GeometryView(None, 1, up_axis="z"), ValueError, "'up_axis' should be 'Y' or 'Z'."),
     (lambda: GeometryAndDataView("L", 1, up_axis=None), ValueError, "'up_axis' should be 'Y' or 'Z'."),
     (lambda: GeometryView(None, 1), ViewError, "Input argument 'label' should be of type string."),
     (lambda: GeometryView("L", 1, view_mode=2), TypeError,
      "Argument 'view_mode' has incorrect type (expected str, got int)")],
)
def test_refused_constructions(make, error, message):
    with pytest.raises(error) as raised:
        make()
    assert str(raised.value) == message


class Unrelated:
    def __init__(self, message):
        self.message = message


class Misbuilt(Exception):
    def __new__(cls, *args):
        return 5


ERROR_NAMES = {
    "text": str,
    "a class of no exception kind": Unrelated,
    "a maker that gives an exception class": lambda message: KeyError,
    "a maker that gives a class making no exception": lambda message: Misbuilt,
    "an exception class of an app's own": type("Refused", (ValueError,), {}),
}


def raised_as_written(bound, message):
    try:
        raise bound(message)
    except BaseException as raised:
        return type(raised), str(raised)


@pytest.mark.parametrize("bound", ERROR_NAMES.values(), ids=ERROR_NAMES.keys())
@pytest.mark.parametrize("make, message", [
    (lambda: DataView(None, 1), "Input argument 'label' should be of type string."),
    (lambda: DataView("L", 2.0), "Input argument 'duration_guess' should be an integer."),
], ids=["label", "duration guess"])
def test_a_refusal_raises_what_is_bound_to_the_error_name_as_the_raise_statement_does(monkeypatch, bound, make,
                                                                                      message):
    expected = raised_as_written(bound, message)
    monkeypatch.setattr(views, "ViewError", bound)
    with pytest.raises(BaseException) as raised:
        make()
    assert (type(raised.value), str(raised.value)) == expected


@pytest.mark.parametrize("field, limit", [("description", 200), ("update_label", 30)])
def test_texts_of_exactly_the_limit(field, limit):
    assert getattr(DataView("L", 1, **{field: "x" * limit}), f"_{field}") == "x" * limit


# --- The older image decorators


@pytest.mark.parametrize("name", DEPRECATED)
def test_older_image_decorators_warn(name):
    generic = "ImageAndDataView" if "AndData" in name else "ImageView"
    with pytest.warns(DeprecationWarning) as caught:
        view = getattr(views, name)("Drawing", 1, scale=2)
    assert [str(w.message) for w in caught] == [
        f"{name} will be replaced by the generic {generic} in the future, which allows for a dynamic image type. "
        "Run 'tessam-cli fix -u 82' to automatically update your code.\nSee upgrade instruction U82 for more detail."]
    assert view._view_settings == {"scale": 2}
    assert view._serialize()["view_type"] == ("image_and_data" if "AndData" in name else "image")


@pytest.mark.parametrize("arguments", [(None, 1), ("L",), ("L", 1.0)])
def test_older_image_decorators_warn_also_when_refused(arguments):
    with pytest.warns(DeprecationWarning) as caught:
        with pytest.raises((ViewError, TypeError)):
            views.SVGView(*arguments)
    assert len(caught) == 1


def test_a_constructor_called_unbound_with_none_raises_type_error(recwarn):
    with pytest.raises(TypeError, match=r"^super\(type, obj\): obj must be an instance or subtype of type$"):
        views.JPGView.__init__(None)


# --- The wrapper


def make_view(function, cls=DataView):
    return cls("View", 1)(function)


def test_applying_gives_the_bound_wrapper():
    view = DataView("Data", 1)

    def get_data(self, params, **kwargs):
        return DataResult(DataGroup())

    wrapper = view(get_data)
    assert wrapper == view._wrapper and wrapper.__self__ is view and view._view_function is get_data


def test_method_with_self_receives_the_positional_and_keyword_arguments():
    calls = []

    class Controller:
        @DataView("Data", 1)
        def get_data(self, params, **kwargs):
            calls.append((self, params, kwargs))
            return DataResult(DataGroup())

    controller = Controller()
    result = Controller.get_data(controller, params={"a": 1}, entity_id=5)
    assert isinstance(result, DataResult)
    assert calls == [(controller, {"a": 1}, {"entity_id": 5})]
    assert Controller.get_data.__self__._serialize()["label"] == "Data"


def test_method_without_self_receives_the_keyword_arguments_alone():
    calls = []

    def get_data(params, **kwargs):
        calls.append((params, kwargs))
        return DataResult(DataGroup())

    make_view(get_data)("controller", "more", params=1, entity_id=2)
    assert calls == [(1, {"entity_id": 2})]


@pytest.mark.parametrize(
    "source, accepted",
    [("def view_method(self, params, **kwargs): return RESULT", True),
     ("def view_method(self, **kwargs_extra): return RESULT", True),
     ("def view_method(self, params, **kw): return RESULT", False),
     ("def view_method(self, params): return RESULT", False),
     ("def view_method(self, *args): return RESULT", False)],
)
def test_signature_is_checked_on_every_call(source, accepted):
    namespace = {"RESULT": DataResult(DataGroup())}
    exec(source, namespace)
    wrapper = make_view(namespace["view_method"])  # applying checks nothing
    if accepted:
        assert wrapper(None, params={}) is namespace["RESULT"]
        return
    for _ in range(2):
        with pytest.raises(ViewError) as raised:
            wrapper(None, params={})
        assert str(raised.value) == ("Signature of view method 'view_method' should be of format "
                                     "func(self, ..., **kwargs)")


@pytest.mark.parametrize(
    "cls, result, accepted, expected_name",
    [(GeoJSONView, lambda: MapResult([]), True, None), (MapView, lambda: GeoJSONResult({}), False, "MapResult"),
     (ImageView, lambda: quietly(lambda: PNGResult(b"")), False, "ImageResult"),
     (DataView, lambda: None, False, "DataResult")],
)
def test_result_class_is_checked(cls, result, accepted, expected_name):
    made = result()

    def get_view(self, **kwargs):
        return made

    wrapper = make_view(get_view, cls)
    if accepted:
        assert wrapper(None) is made
    else:
        with pytest.raises(ViewError) as raised:
            wrapper(None)
        assert str(raised.value) == f"Result of view method 'get_view' should be of type '{expected_name}'."


def test_errors_of_the_view_method_pass_unchanged():
    error = LookupError("no beam")

    def get_view(self, **kwargs):
        raise error

    with pytest.raises(LookupError) as raised:
        make_view(get_view)(None)
    assert raised.value is error


def test_callable_without_signature():
    view = DataView("Data", 1)
    view(max)
    with pytest.raises(ValueError, match="no signature found"):
        view._wrapper(1, 2)


def test_one_decorator_applied_twice_wraps_the_second():
    view, calls = DataView("Data", 1), []

    class Controller:
        @view
        def first(self, **kwargs):
            calls.append("first")
            return DataResult(DataGroup())

        @view
        def second(self, **kwargs):
            calls.append("second")
            return DataResult(DataGroup())

    Controller.first(None)
    Controller.second(None)
    assert calls == ["second", "second"]


def test_abstract_result_type():
    with pytest.raises(NotImplementedError) as raised:
        View._result_type.fget(DataView("Data", 1))
    assert raised.value.args == ()
