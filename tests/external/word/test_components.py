import base64
import io
import json

import pytest

from tessam.external.word import WordFileComponent, WordFileImage, WordFileTag


class Text(str):
    pass


@pytest.mark.parametrize("value, entry", [(1, '{"x": {"value": 1}}'), (None, '{"x": {"value": null}}'),
                                          ([1, "a"], '{"x": {"value": [1, "a"]}}')])
def test_a_tag_writes_its_value(value, entry):
    assert json.dumps(WordFileTag("x", value)._serialize()) == entry


@pytest.mark.parametrize("make", [
    lambda identifier: WordFileTag(identifier, 1),
    lambda identifier: WordFileImage(io.BytesIO(b"png"), identifier),
    lambda identifier: WordFileImage.from_path("/no/such/file.png", identifier),
])
@pytest.mark.parametrize("identifier, got", [(1, "int"), (Text("x"), "Text"), (b"x", "bytes")])
def test_identifiers_are_exactly_text_or_none(make, identifier, got):
    with pytest.raises(TypeError, match=f"^Argument 'identifier' has incorrect type \\(expected str, got {got}\\)$"):
        make(identifier)
    assert list(WordFileTag(None, 2)._serialize()) == [None]


def test_an_image_holds_the_whole_stream_and_puts_it_back():
    stream = io.BytesIO(bytes(range(10)))
    stream.seek(3)
    image = WordFileImage(stream, "logo")
    assert stream.tell() == 3
    entry = image._serialize()["logo"]
    assert list(entry) == ["value", "type", "width", "height"]
    assert entry == {"value": base64.b64encode(bytes(range(10))).decode(), "type": "image", "width": None,
                     "height": None}
    stream.write(b"changed")
    image.width = 120
    assert image._serialize()["logo"]["value"] == entry["value"] and image._serialize()["logo"]["width"] == 120
    assert WordFileImage(io.BytesIO(), "empty")._serialize()["empty"]["value"] == ""


@pytest.mark.parametrize("width", [0, -5, 2.5, "wide"])
def test_sizes_are_written_unchanged(width):
    entry = WordFileImage(io.BytesIO(b"i"), "i", width, height=7)._serialize()["i"]
    assert (entry["width"], entry["height"]) == (width, 7)


def test_a_text_stream_fails_in_the_encoding_after_being_put_back():
    stream = io.StringIO("text")
    stream.seek(2)
    with pytest.raises(TypeError):
        WordFileImage(stream, "i")
    assert stream.tell() == 2


def test_from_path_makes_the_callers_class_and_closes_the_file(tmp_path):
    opened = []

    class Logo(WordFileImage):
        @staticmethod
        def _get_file_content(file):
            opened.append(file)
            return WordFileImage._get_file_content(file)

    path = tmp_path / "logo.png"
    path.write_bytes(b"\x89PNG")
    for given in (path, str(path), bytes(path)):
        image = Logo.from_path(given, "logo", 10)
        assert type(image) is Logo and (image.width, image.height) == (10, None)
        assert image.file_content == base64.b64encode(b"\x89PNG").decode()
    assert all(file.closed for file in opened) and len(opened) == 3
    with pytest.raises(FileNotFoundError):
        WordFileImage.from_path(tmp_path / "missing.png", "logo")


def test_the_base_is_abstract():
    with pytest.raises(TypeError):
        WordFileComponent("x")

    class Half(WordFileComponent):
        def __init__(self, identifier):
            super().__init__(identifier)

    with pytest.raises(TypeError):
        Half("x")

    class Whole(Half):
        def _serialize(self):
            return super()._serialize()

    whole = Whole("x")
    assert whole.identifier == "x"
    with pytest.raises(NotImplementedError) as raised:
        whole._serialize()
    assert str(raised.value) == ""
    with pytest.raises(TypeError, match="Argument 'identifier'"):
        Whole(3)
