import base64
import io
import re
import warnings

import pytest

from tessam import views
from tessam.core import File
from tessam.views import (DataGroup, DataItem, ImageAndDataResult, ImageResult, JPGAndDataResult, JPGResult,
                          PNGAndDataResult, PNGResult, SVGAndDataResult, SVGResult, _ImageAndDataResult,
                          _ImageResult, _ImageSubResult)

SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>'
SUPPORTED = "('svg', 'jpeg', 'png', 'gif')"


def b64(content):
    return base64.b64encode(content.encode() if isinstance(content, str) else content).decode("ascii")


def part_of(result):
    return result._serialize()["image"]


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


# --- Detection


@pytest.mark.parametrize("kind", ["png", "jpeg", "gif"])
@pytest.mark.parametrize("wrap", [io.BytesIO, File.from_data, "read to its end"])
def test_pictures_as_stream_or_file(pictures, no_warnings, kind, wrap):
    content = pictures[kind]
    if wrap == "read to its end":
        image = io.BytesIO(content)
        image.read()
    else:
        image = wrap(content)
    part = part_of(ImageResult(image))
    assert list(part) == ["type", "data"]
    assert part == {"type": kind, "data": b64(content)}


@pytest.mark.parametrize(
    "text",
    [SVG, '<?xml version="1.0" encoding="UTF-8"?>\n<!-- drawn by hand -->\n'
          '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n' + SVG,
     "<!-- a -->  <!-- b -->\n" + SVG, "<svg>"],
)
@pytest.mark.parametrize("wrap", [io.StringIO, File.from_data])
def test_svg_text_is_detected(text, wrap):
    assert part_of(ImageResult(wrap(text))) == {"type": "svg", "data": b64(text)}


@pytest.mark.parametrize(
    "content",
    ["\n" + SVG, " " + SVG, "\ufeff" + SVG, SVG.upper(), '<?xml version="1.0"?><?xml-stylesheet href="a.css"?>' + SVG,
     "<svgx/>", "<html><svg/></html>", "", b"\x00\x01\x02"],
)
def test_content_of_no_known_type(content):
    image = io.BytesIO(content) if isinstance(content, bytes) else io.StringIO(content)
    with pytest.raises(TypeError, match=r"^Could not determine the image type\.$"):
        ImageResult(image)._serialize()


@pytest.mark.parametrize("result", [lambda f: ImageResult(f), lambda f: PNGResult(f)])
def test_unsupported_types_come_before_the_expected_type(pictures, result, recwarn):
    with pytest.raises(TypeError) as raised:
        result(File.from_data(pictures["webp"]))._serialize()
    assert str(raised.value) == f"Image type 'webp' is not one of the supported types {SUPPORTED}."


def test_a_pdf_is_no_image():
    with pytest.raises(TypeError, match=r"^Image type 'pdf' is not one"):
        ImageResult(io.BytesIO(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"))._serialize()


@pytest.mark.parametrize(
    "cls, kind, given",
    [(PNGResult, "png", "jpeg"), (JPGResult, "jpeg", "png"), (PNGAndDataResult, "png", "gif"),
     (JPGAndDataResult, "jpeg", "gif")],
)
def test_content_of_another_type_than_expected(pictures, recwarn, cls, kind, given):
    arguments = (io.BytesIO(pictures[given]),) + ((DataGroup(),) if "AndData" in cls.__name__ else ())
    result = cls(*arguments)  # made without complaint: the content is judged when serialised
    with pytest.raises(TypeError) as raised:
        result._serialize()
    assert str(raised.value) == f"Expected image of type '{kind}', but got '{given}' instead."


def test_svg_result_expects_svg(pictures, recwarn):
    assert part_of(SVGResult(io.StringIO(SVG))) == {"type": "svg", "data": b64(SVG)}
    with pytest.raises(TypeError, match="^Expected image of type 'svg', but got 'png' instead.$"):
        SVGResult(File.from_data(pictures["png"]))._serialize()


@pytest.mark.parametrize("expected", [None, ""])
def test_no_expected_type(pictures, expected):
    assert _ImageSubResult(File.from_data(pictures["gif"]), expected)._validate_type() == "gif"


class Read:
    """What an app's own stream gives when read to its end: it decodes to `decoded`."""

    def __init__(self, decoded):
        self.decoded = decoded

    def decode(self, encoding):
        return self.decoded


class Encoded:
    """A decoded text that encodes to no bytes."""

    def encode(self, encoding):
        return 12345


def app_file(content):
    class Stream:
        def read(self, size=-1):
            return b"" if size >= 0 else content

        def tell(self):
            return 0

        def seek(self, *args):
            return 0

        def __enter__(self):
            return self

        def __exit__(self, *args):
            return False

    class Own(File):
        def open_binary(self):
            return Stream()

    return Own()


@pytest.mark.parametrize("decoded, detected", [
    ("<svg>\u20ac</svg>", "svg"), ("<!-- \u0394 --><svg/>", "svg"), ("\u20ac<svg/>", None),
    (type("Text", (str,), {})("<svg/>"), "svg"), (b"<svg/>", "refused"), (5, "refused"), (Encoded(), "refused"),
], ids=["beyond latin-1", "beyond latin-1 in a comment", "beyond latin-1 first", "text of its own type",
        "bytes", "a number", "no text"])
def test_svg_is_detected_in_what_an_apps_stream_decodes_to(decoded, detected):
    part = _ImageSubResult(app_file(Read(decoded)), None)
    if detected == "refused":  # the pattern match refuses what is no text, in its own words
        with pytest.raises(TypeError) as refused:
            re.match("<svg", decoded)
        with pytest.raises(TypeError) as raised:
            part._validate_type()
        assert str(raised.value) == str(refused.value)
    elif detected is None:
        with pytest.raises(TypeError, match=r"^Could not determine the image type\.$"):
            part._validate_type()
    else:
        assert part._validate_type() == detected


def test_detection_closes_its_stream_also_when_it_fails(monkeypatch):
    streams = []

    class Tracked(File):
        def open_binary(self):
            streams.append(io.BytesIO(b"content"))
            return streams[-1]

    class Failing:
        @staticmethod
        def guess(stream):
            raise OSError("unreadable")

    monkeypatch.setattr(views, "filetype", Failing)
    with pytest.raises(OSError, match="^unreadable$"):
        _ImageSubResult(Tracked(), None)._serialize()
    assert [s.closed for s in streams] == [True]


@pytest.mark.parametrize(
    "make, kinds, given",
    [(lambda: ImageResult(b"\x89PNG"), "a StringIO, a BytesIO or a File", "bytes"),
     (lambda: ImageResult(SVG), "a StringIO, a BytesIO or a File", "str"),
     (lambda: ImageAndDataResult(None, DataGroup()), "a StringIO, a BytesIO or a File", "NoneType"),
     (lambda: SVGResult(io.BytesIO(SVG.encode())), "a StringIO or a File", "BytesIO"),
     (lambda: SVGAndDataResult(io.BytesIO(SVG.encode()), DataGroup()), "a StringIO or a File", "BytesIO"),
     (lambda: JPGResult(io.StringIO("\xff\xd8\xff")), "a BytesIO or a File", "StringIO"),
     (lambda: PNGResult(3), "a BytesIO or a File", "int")],
)
def test_an_image_of_another_kind_is_refused_when_serialised(recwarn, make, kinds, given):
    result = make()  # construction takes the image unchecked
    with pytest.raises(TypeError) as raised:
        result._serialize()
    assert str(raised.value) == f"The image must be given as {kinds}, not {given}."


# --- Streams and files


def test_generic_result_sends_the_stream_as_it_is_when_serialised(pictures):
    image = io.BytesIO(pictures["png"])
    result = ImageResult(image)
    image.seek(0)
    image.truncate()
    image.write(pictures["gif"])
    assert part_of(result) == {"type": "gif", "data": b64(pictures["gif"])}
    assert result.image is image


def test_older_result_converts_its_stream_once(pictures, recwarn):
    image = io.BytesIO(pictures["png"])
    result = PNGResult(image)
    image.seek(0)
    image.write(b"garbage")
    assert part_of(result) == {"type": "png", "data": b64(pictures["png"])}
    assert result.image is image and result._original_image is image


def test_setting_the_image_replaces_what_is_sent(pictures, recwarn):
    result = JPGResult(io.BytesIO(pictures["png"]))
    recwarn.clear()
    replacement = io.BytesIO(pictures["jpeg"])
    result.image = replacement
    assert result.image is replacement and len(recwarn) == 0
    assert part_of(result) == {"type": "jpeg", "data": b64(pictures["jpeg"])}


def test_older_result_keeps_a_file_as_it_is(pictures, recwarn):
    file = File.from_data(pictures["png"])
    result = PNGResult(file)
    assert result._image is file and result.image is file and result._image_type == "png"


@pytest.mark.parametrize("cls", [ImageResult, PNGResult, SVGResult])
def test_from_path_judges_the_content_not_the_name(tmp_path, pictures, recwarn, cls):
    path = tmp_path / "drawing.svg"
    path.write_bytes(pictures["png"])
    result = cls.from_path(path)
    assert type(result) is cls
    if cls is SVGResult:
        with pytest.raises(TypeError, match="but got 'png' instead"):
            result._serialize()
    else:
        assert part_of(result) == {"type": "png", "data": b64(pictures["png"])}
    assert ImageResult.from_path(str(path)).image.getvalue_binary() == pictures["png"]


def test_image_and_data_documents(pictures, recwarn):
    group = DataGroup(DataItem("Width", 3))
    for result in (ImageAndDataResult(io.BytesIO(pictures["gif"]), group),
                   _ImageAndDataResult(File.from_data(pictures["gif"]), None, group)):
        document = result._serialize()
        assert list(document) == ["view_type", "version", "status", "error_message", "image", "data"]
        assert document["view_type"] == "image_and_data" and document["data"] == group._serialize()
        assert document["image"] == {"type": "gif", "data": b64(pictures["gif"])}
    assert not hasattr(ImageAndDataResult, "from_path")


def test_image_document(pictures):
    document = _ImageResult(File.from_data(pictures["png"]), "png")._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "image", "data"]
    assert (document["view_type"], document["data"]) == ("image", [])


# --- The older results warn


def message(name, generic, allows):
    return (f"{name} will be replaced by the generic {generic} in the future, which {allows} a dynamic image type. "
            "Run 'tessam-cli fix -u 82' to automatically update your code.\n"
            "See upgrade instruction U82 for more detail.")


@pytest.mark.parametrize(
    "cls, stream, expected",
    [(PNGResult, io.BytesIO, "png"), (JPGResult, io.BytesIO, "jpeg"), (SVGResult, io.StringIO, "svg"),
     (PNGAndDataResult, io.BytesIO, "png"), (JPGAndDataResult, io.BytesIO, "jpeg"),
     (SVGAndDataResult, io.StringIO, "svg")],
)
def test_older_results(cls, stream, expected):
    with_data = "AndData" in cls.__name__
    data = DataGroup()
    image = stream()
    with pytest.warns(DeprecationWarning) as caught:
        result = cls(image, data) if with_data else cls(image)
    generic, allows = ("ImageAndDataResult", "allowsfor") if with_data else ("ImageResult", "allows for")
    assert [str(w.message) for w in caught] == [message(cls.__name__, generic, allows)]
    assert isinstance(result._image, File) and result._image_type == expected and result.image is image
    assert list(result._sub_results) == (["image", "data"] if with_data else ["image"])
    if with_data:
        assert result.data is data


@pytest.mark.parametrize("cls", [PNGResult, SVGResult, JPGResult])
def test_from_path_of_an_older_result_warns(tmp_path, cls):
    path = tmp_path / "image"
    path.write_bytes(b"")
    with pytest.warns(DeprecationWarning, match=f"^{cls.__name__} will be replaced"):
        cls.from_path(path)


def test_a_subclass_warns_with_its_base_name():
    class Mine(PNGResult):
        pass

    with pytest.warns(DeprecationWarning, match="^PNGResult will be replaced"):
        Mine(io.BytesIO())
