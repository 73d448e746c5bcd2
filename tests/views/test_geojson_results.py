from collections import OrderedDict
from types import MappingProxyType

import pytest

from tessam.core import Color
from tessam.views import (DataGroup, DataItem, GeoJSONAndDataResult, GeoJSONResult, MapAndDataResult, MapLabel,
                          MapLegend, MapLine, MapPoint, MapResult, _GeoJSONSubResult)

POINT = {"type": "Feature", "geometry": {"type": "Point", "coordinates": [4.5, 52.0]}, "properties": {}, "id": 3}
COLLECTION = {"type": "FeatureCollection", "features": [POINT]}


def test_geojson_part_with_everything():
    labels = [MapLabel(52, 4, "Delft", 12), MapLabel(51, 5, "Breda", 11, fixed_size=True)]
    legend = MapLegend([(Color(255, 0, 0), "Boreholes")])
    feature = MapPoint(52, 4, identifier="B1")
    groups = {"boreholes": [feature, 3, "well-2"], "none": []}
    part = _GeoJSONSubResult(COLLECTION, labels, legend, groups)._serialize()
    assert list(part) == ["geojson", "labels", "legend", "interaction_groups"]
    assert part["geojson"] is COLLECTION
    assert part["labels"] == [label._serialize() for label in labels]
    assert part["legend"] == legend._serialize() == [{"color": Color(255, 0, 0).hex, "label": "Boreholes"}]
    assert part["interaction_groups"] == {"boreholes": ["B1", 3, "well-2"], "none": []}
    assert list(part["interaction_groups"]) == ["boreholes", "none"]


@pytest.mark.parametrize("labels, legend, groups", [(None, None, None), ([], MapLegend([]), {})])
def test_geojson_part_without_extras(labels, legend, groups):
    part = _GeoJSONSubResult({}, labels, legend, groups)._serialize()
    assert part == {"geojson": {}, "labels": [], "legend": [], "interaction_groups": {}}


def test_geojson_none_is_written_as_null():
    assert GeoJSONResult(None)._serialize()["geojson"]["geojson"] is None


@pytest.mark.parametrize("groups", [OrderedDict(g=[1, 2]), MappingProxyType({"g": [1, 2]})])
def test_groups_of_other_mappings(groups):
    assert _GeoJSONSubResult({}, interaction_groups=groups)._serialize()["interaction_groups"] == {"g": [1, 2]}


@pytest.mark.parametrize("identifier", [None, 0, ""])
def test_feature_without_identifier_in_a_group(identifier):
    feature = MapPoint(1, 2, identifier=identifier)
    # A label that cannot be serialised shows that the groups come first.
    part = _GeoJSONSubResult({}, ["not a label"], None, {"ok": [1], "selection": [feature]})
    with pytest.raises(ValueError) as raised:
        part._serialize()
    assert str(raised.value) == "MapFeature added to interaction group 'selection' does not have its identifier set."


def test_group_members_that_cannot_be_iterated():
    with pytest.raises(TypeError):
        _GeoJSONSubResult({}, interaction_groups={"g": 5})._serialize()


def test_labels_and_a_true_legend_must_serialise():
    with pytest.raises(AttributeError):
        _GeoJSONSubResult({}, ["not a label"])._serialize()
    with pytest.raises(AttributeError):
        _GeoJSONSubResult({}, None, "a legend")._serialize()


def test_geojson_result_document_and_attributes():
    labels, legend, groups = [MapLabel(1, 2, "x", 3)], MapLegend([]), {"g": [3]}
    result = GeoJSONResult(COLLECTION, labels, legend, interaction_groups=groups)
    assert (result.geojson, result.labels, result.legend, result.interaction_groups, result._version) == (
        COLLECTION, labels, legend, groups, 1)
    assert result.geojson is COLLECTION
    document = result._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "geojson", "data"]
    assert document["view_type"] == "geojson" and document["data"] == []
    assert document["geojson"] == {"geojson": COLLECTION, "labels": [labels[0]._serialize()], "legend": [],
                                   "interaction_groups": {"g": [3]}}


def test_attributes_may_change_before_serialisation():
    result = GeoJSONResult({})
    result.geojson = COLLECTION
    result.labels = [MapLabel(1, 2, "late", 3)]
    result.interaction_groups = {"late": [MapPoint(1, 2, identifier=9)]}
    part = result._serialize()["geojson"]
    assert part["geojson"] is COLLECTION and part["labels"][0]["text"] == "late"
    assert part["interaction_groups"] == {"late": [9]}


def test_geojson_and_data_result():
    group = DataGroup(DataItem("Count", 2))
    result = GeoJSONAndDataResult(COLLECTION, group, interaction_groups={"g": ["a"]})
    assert list(result._sub_results) == ["geojson", "data"] and result.data is group
    document = result._serialize()
    assert list(document)[4:] == ["geojson", "data"]
    assert document["view_type"] == "geojson_and_data" and document["data"] == group._serialize()
    assert document["geojson"]["interaction_groups"] == {"g": ["a"]}


@pytest.fixture
def features():
    return [MapPoint(52, 4, identifier=1), MapLine(MapPoint(52, 4), MapPoint(53, 5), identifier="road")]


@pytest.mark.parametrize("cls", [MapResult, MapAndDataResult])
def test_map_results_build_a_feature_collection(features, cls):
    arguments = (features, DataGroup()) if cls is MapAndDataResult else (features,)
    result = cls(*arguments, interaction_groups={"all": features})
    collection = {"type": "FeatureCollection", "features": [f._geojson for f in features]}
    assert result.geojson == collection and list(result.geojson) == ["type", "features"]
    assert result.features is features
    document = result._serialize()
    assert document["view_type"] == cls._view_type_name
    assert document["geojson"]["geojson"] == collection
    assert document["geojson"]["interaction_groups"] == {"all": [1, "road"]}


def test_map_result_of_no_features():
    assert MapResult([]).geojson == {"type": "FeatureCollection", "features": []}
    assert MapResult._features_to_geojson(iter([])) == {"type": "FeatureCollection", "features": []}


@pytest.mark.parametrize("cls", [MapResult, MapAndDataResult])
def test_assigning_features_rebuilds_the_geojson_appending_does_not(features, cls):
    arguments = ([features[0]], DataGroup()) if cls is MapAndDataResult else ([features[0]],)
    result = cls(*arguments)
    result.features.append(features[1])
    assert len(result.geojson["features"]) == 1
    result.features = features
    assert result.features is features and [f["id"] for f in result.geojson["features"]] == [1, "road"]


@pytest.mark.parametrize("cls", [MapResult, MapAndDataResult])
@pytest.mark.parametrize("value, error", [({}, NotImplementedError), (None, NotImplementedError), ([], TypeError)])
def test_map_geojson_cannot_be_assigned(features, cls, value, error):
    result = cls(features, DataGroup()) if cls is MapAndDataResult else cls(features)
    before = result.geojson
    with pytest.raises(error):
        result.geojson = value
    assert result.geojson is before


def test_map_result_looks_its_conversion_up_on_the_instance(features):
    class Tagged(MapResult):
        @staticmethod
        def _features_to_geojson(features):
            return {"tagged": len(features)}

    result = Tagged(features)
    assert result.geojson == {"tagged": 2}
    result.features = features[:1]
    assert result.geojson == {"tagged": 1}


def test_feature_without_geojson():
    with pytest.raises(AttributeError):
        MapResult([object()])
    result = MapAndDataResult([], DataGroup())
    with pytest.raises(AttributeError):
        result.features = [object()]


def test_map_and_data_parts_in_order(features):
    group = DataGroup(DataItem("n", 1))
    assert list(MapAndDataResult(features, group)._sub_results) == ["geojson", "data"]
