import base64
import io
import json

import pytest

from tessam.core import File, _Context
from tessam.errors import InternalError, WordFileError
from tessam.external import word
from tessam.external.word import (WordFileImage, WordFileResult, WordFileTag, WordFileTemplate,
                                  _call_fill_word_file_addon, _create_fill_word_file_request_body, render_word_file)

TEMPLATE = b"PK\x03\x04 template.docx"


def filled(tags, template=TEMPLATE):
    return b"FILLED DOCX\n" + json.dumps(tags, sort_keys=True).encode() + b"\n" + template


def test_render_word_file_sends_the_whole_template_and_its_tags(service, storage):
    stream = io.BytesIO(TEMPLATE)
    stream.seek(5)
    components = [WordFileTag("name", "Brücke 𝔸"), WordFileTag("ratio", float("nan")),
                  WordFileImage(io.BytesIO(b"png"), "logo", 40)]
    document = render_word_file(stream, components)
    assert stream.tell() == 5
    assert isinstance(document, File)

    payload = service.payloads[0]
    assert payload == (b'{"file_content": "' + base64.b64encode(TEMPLATE) + b'", "tags": {"name": {"value": '
                       b'"Br\\u00fccke \\ud835\\udd38"}, "ratio": {"value": NaN}, "logo": {"value": "cG5n", '
                       b'"type": "image", "width": 40, "height": null}}}')
    body, = service.requests
    assert list(body) == ["download_url", "result_upload_url", "result_upload_kwargs", "result_download_url"]
    assert body["result_upload_kwargs"] == {"key": "2"}
    assert storage.asked == [("", None), ("", None)]
    assert storage.uploads[0].authorization is None
    tags = json.loads(payload)["tags"]
    assert document.getvalue_binary() == filled(tags)


def test_an_empty_component_list_still_calls_the_service(service):
    assert render_word_file(io.BytesIO(TEMPLATE), []).getvalue_binary() == filled({})
    assert json.loads(service.payloads[0])["tags"] == {}


def test_equal_identifiers_stop_before_anything_is_read_or_sent(monkeypatch):
    monkeypatch.setattr(_Context, "job_token", None)
    template = io.BytesIO(TEMPLATE)
    template.read = None  # any read would fail
    for components, shown in ([WordFileTag("a", 1), WordFileTag("b", 2), WordFileTag("a", 3)], "a"),\
                             ([WordFileTag(None, 1), WordFileImage(io.BytesIO(), None)], "None"):
        with pytest.raises(WordFileError) as raised:
            _create_fill_word_file_request_body(template, components)
        assert str(raised.value) == f"There are two equal tags: {shown}"
    with pytest.raises(EnvironmentError, match="Job token is not set"):
        _create_fill_word_file_request_body(io.BytesIO(TEMPLATE), [WordFileTag("a", 1)])


def test_a_tag_json_cannot_hold_fails_before_any_upload(service, storage):
    with pytest.raises(TypeError):
        render_word_file(io.BytesIO(TEMPLATE), [WordFileTag("a", object())])
    assert storage.asked == [] and service.requests == []


def test_render_keeps_its_result_and_a_failed_render_leaves_it(service):
    template = WordFileTemplate(io.BytesIO(TEMPLATE), [WordFileTag("a", 1)])
    with pytest.raises(WordFileError, match="^Render template first before trying to get results$"):
        template.result
    result = template.render()
    assert template.result is result and result.file_content == filled({"a": {"value": 1}})
    service.fail(400, {"error_type": "TemplateSyntaxError", "message": "unknown tag {{ b }}"})
    with pytest.raises(WordFileError, match="unknown tag"):
        template.render()
    service.fail(500)
    with pytest.raises(InternalError):
        template.render()
    assert template.result is result


def test_from_path_reads_the_file_for_the_callers_class(service, tmp_path):
    class Letter(WordFileTemplate):
        pass

    path = tmp_path / "letter.docx"
    path.write_bytes(TEMPLATE)
    letter = Letter.from_path(path, [])
    assert type(letter) is Letter and letter._file.tell() == len(TEMPLATE)
    assert letter.render().file_content == filled({})
    with pytest.raises(FileNotFoundError):
        WordFileTemplate.from_path(tmp_path / "missing.docx", [])


def test_results():
    assert WordFileResult(file_content=b"doc").file_content == b"doc"
    with pytest.raises(ValueError, match="^This result does not have file_content$"):
        WordFileResult().file_content
    for make in (lambda: WordFileResult(file_content="text"), lambda: WordFileResult(b"doc")):
        with pytest.raises(TypeError):
            make()


def test_the_service_call(monkeypatch):
    calls = []
    monkeypatch.setattr(word, "_post_on_addon_endpoint", lambda *args, **kwargs: calls.append((args, kwargs)) or 1)
    assert _call_fill_word_file_addon({"download_url": "u"}) is None
    assert calls == [(("fillwordfile/v3/jobs/", {"download_url": "u"}),
                      {"timeout": 60, "error_mapping": {"TemplateSyntaxError": WordFileError}})]
    with pytest.raises(TypeError, match="Argument 'body' has incorrect type"):
        _call_fill_word_file_addon([("download_url", "u")])


@pytest.mark.parametrize("body", [None, [("download_url", "u")], "download_url=u"])
def test_a_body_that_is_no_dictionary_is_refused_before_any_request(platform, service, body):
    with pytest.raises(TypeError) as raised:
        _call_fill_word_file_addon(body)
    assert str(raised.value) == f"Argument 'body' has incorrect type (expected dict, got {type(body).__name__})"
    assert service.requests == [] and platform.requests == []
