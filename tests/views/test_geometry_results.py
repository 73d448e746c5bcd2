import io
import json
import struct

import pytest
import requests

from tessam import views
from tessam.core import Color, File, _Context
from tessam.geometry import Line, Point, Polygon
from tessam.views import DataGroup, DataItem, GeometryAndDataResult, GeometryResult, Label, _GeometrySubResult


class Converter:
    """Stands in for the glTF conversion and records its calls."""

    def __init__(self):
        self.calls = []

    def to_gltf(self, *objects):
        self.calls.append(objects)
        return File.from_data(b"glb of %d" % len(objects))


@pytest.fixture
def converter(monkeypatch):
    recording = Converter()
    monkeypatch.setattr(views, "_GLTF", recording)
    return recording


LINE = Line(Point(0, 0), Point(1, 1))
SQUARE = Polygon([Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1)])


@pytest.mark.parametrize(
    "geometry, arguments",
    [(LINE, (LINE,)), ([LINE], (LINE,)), ((LINE, SQUARE), (LINE, SQUARE)), ([SQUARE, LINE], (SQUARE, LINE)),
     ([], ())],
)
def test_objects_go_to_the_converter_one_argument_each(storage, converter, geometry, arguments):
    part = _GeometrySubResult(geometry)._serialize()
    assert converter.calls == [arguments]
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type, upload.content) == ("tessam.glb", None, b"glb of %d" % len(arguments))
    assert upload.authorization is None
    assert part == {"geometry": upload.download_url, "labels": []}


def test_a_file_is_uploaded_as_it_is(storage, converter):
    gltf = b'{"asset": {"version": "2.0"}}'
    _GeometrySubResult(File.from_data(gltf))._serialize()
    assert converter.calls == []
    assert [(u.file_name, u.view_type, u.content) for u in storage.uploads] == [("tessam.glb", None, gltf)]
    assert storage.platform.requests[0].target == "/api/storage/temporary_file/"


def test_a_file_in_a_list_goes_to_the_converter(storage, converter):
    file = File.from_data(b"x")
    _GeometrySubResult([file])._serialize()
    assert converter.calls == [(file,)]


def test_geometry_that_cannot_be_unpacked(platform):
    with pytest.raises(TypeError, match=r"^tessam.geometry._GLTF.to_gltf\(\) argument after \* must be an "
                                        r"iterable, not int$"):
        _GeometrySubResult(5)._serialize()
    assert platform.requests == []


@pytest.mark.parametrize("labels", [None, []])
def test_no_labels(storage, converter, labels):
    assert _GeometrySubResult(LINE, labels)._serialize()["labels"] == []


def test_labels_in_their_order(storage, converter):
    labels = [Label(Point(1, 2, 3), "A"), Label(Point(0, 0), "B", "C", color=Color(255, 0, 0))]
    assert _GeometrySubResult(LINE, labels)._serialize()["labels"] == [label.serialize() for label in labels]


def test_label_without_serialize_fails_after_the_upload(storage, converter):
    with pytest.raises(AttributeError):
        _GeometrySubResult(LINE, ["not a label"])._serialize()
    assert len(storage.uploads) == 1


def test_every_serialisation_uploads_again(storage):
    result = GeometryResult(LINE)
    first, second = result._serialize(), result._serialize()
    assert len(storage.uploads) == 2
    assert first["geometry"]["geometry"] != second["geometry"]["geometry"]
    assert storage.fetch(first["geometry"]["geometry"]) == storage.fetch(second["geometry"]["geometry"])


@pytest.mark.parametrize("geometry", [[], ()])
def test_an_empty_geometry_view_is_a_valid_gltf_scene(storage, geometry):
    data = storage.fetch(GeometryResult(geometry)._serialize()["geometry"]["geometry"])
    magic, _, _, json_length, kind = struct.unpack_from("<4sIIII", data)
    assert (magic, kind) == (b"glTF", 0x4E4F534A)
    gltf = json.loads(data[20:20 + json_length])
    # A node's "children" has at least one item where it is given at all.
    assert gltf["nodes"] == [{"name": "scene", "rotation": [-0.7071067811865476, 0, 0, 0.7071067811865476]}]


def test_geometry_documents(storage):
    labels = [Label(Point(0, 0, 1), "top")]
    alone = GeometryResult([SQUARE], labels)
    assert (alone.geometry, alone.labels, alone._version) == ([SQUARE], labels, 1)
    document = alone._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "geometry", "data"]
    assert document["view_type"] == "geometry" and document["data"] == []
    assert document["geometry"] == {"geometry": storage.uploads[0].download_url, "labels": [labels[0].serialize()]}

    group = DataGroup(DataItem("Mass", 20, suffix="t"))
    combined = GeometryAndDataResult(SQUARE, group)
    assert list(combined._sub_results) == ["geometry", "data"]
    document = combined._serialize()
    assert list(document)[4:] == ["geometry", "data"]
    assert (document["view_type"], document["data"]) == ("geometry_and_data", group._serialize())
    assert document["geometry"] == {"geometry": storage.uploads[1].download_url, "labels": []}


def test_construction_converts_and_uploads_nothing(platform, converter):
    GeometryAndDataResult(object(), None)
    GeometryResult(LINE)._sub_results
    assert converter.calls == [] and platform.requests == []


def test_no_job_token(platform, converter, monkeypatch):
    monkeypatch.setattr(_Context, "job_token", None)
    with pytest.raises(EnvironmentError) as caught:
        _GeometrySubResult(LINE)._serialize()
    assert str(caught.value) == "Job token is not set"


class Stream(io.BytesIO):
    def __init__(self, content, log):
        super().__init__(content)
        self.log = log

    def __exit__(self, *error):
        self.log.append(error[0])
        return super().__exit__(*error)


class TrackedFile(File):
    """A file whose streams report how their block ends."""

    def __init__(self, content):
        super().__init__()
        self.log = []
        self._data = content

    def open_binary(self):
        return Stream(self.getvalue_binary(), self.log)


def test_failed_upload_leaves_the_stream(platform):
    platform.route("POST", "storage/temporary_file/", status=503)
    file = TrackedFile(b"glb")
    with pytest.raises(requests.HTTPError):
        _GeometrySubResult(file)._serialize()
    assert file.log == [requests.HTTPError]


def test_stream_is_left_after_the_upload(storage):
    file = TrackedFile(b"glb")
    _GeometrySubResult(file)._serialize()
    assert file.log == [None] and storage.uploads[0].content == b"glb"


def test_a_stream_that_swallows_the_upload_error_gives_no_url(platform):
    platform.route("POST", "storage/temporary_file/", status=503)

    class Swallowing(io.BytesIO):
        def __exit__(self, *error):
            super().__exit__(*error)
            return True

    class Quiet(File):
        def open_binary(self):
            return Swallowing(b"glb")

    with pytest.raises(UnboundLocalError):
        _GeometrySubResult(Quiet())._serialize()
