import io
import warnings

import pytest
import requests

from tessam.core import File
from tessam.views import (DataGroup, DataItem, PDFResult, WebAndDataResult, WebResult, _PDFSubResult,
                          _WebSubResult)

PAGE = "<html><body><p>Résumé</p></body></html>"
PDF = b"%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"


def at_end(text):
    stream = io.StringIO(text)
    stream.read()
    return stream


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


# --- Web


@pytest.mark.parametrize("html", [lambda: PAGE, lambda: io.StringIO(PAGE), lambda: at_end(PAGE),
                                  lambda: File.from_data(PAGE)])
@pytest.mark.parametrize("cls", [WebResult, WebAndDataResult])
def test_a_page_is_uploaded_and_its_url_sent(storage, no_warnings, html, cls):
    document = cls(html=html())._serialize()
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type, upload.content) == ("webview.html", "web", PAGE.encode())
    assert upload.authorization is None
    assert storage.platform.requests[0].target == "/api/storage/temporary_file/?view_type=web"
    assert document["web"] == {"url": upload.download_url}
    assert storage.fetch(upload.download_url) == PAGE.encode()


@pytest.mark.parametrize("url", ["https://example.com/report", ""])
def test_a_url_is_sent_as_it_is(platform, no_warnings, url):
    assert WebResult(url=url)._serialize()["web"] == {"url": url}
    assert platform.requests == []


def test_both_page_and_url_warn_each_time_and_send_the_url(platform):
    result = WebAndDataResult(html=PAGE, url="https://example.com")
    for _ in range(2):
        with pytest.warns(UserWarning) as caught:
            assert result._serialize()["web"] == {"url": "https://example.com"}
        assert [str(w.message) for w in caught] == ["Both html and url are defined, url is used"]
    assert platform.requests == []


@pytest.mark.parametrize("cls", [WebResult, WebAndDataResult])
def test_neither_page_nor_url(cls):
    result = cls()
    with pytest.raises(ValueError, match="^Either provide html or url named argument$"):
        result._serialize()


def test_an_empty_page_is_still_uploaded(storage):
    WebResult(html="")._serialize()
    assert storage.uploads[0].content == b""


def test_a_page_of_another_kind_fails_when_opened(platform):
    with pytest.raises(AttributeError):
        WebResult(html=PAGE.encode())._serialize()
    assert platform.requests == []


def test_results_keep_what_they_are_given():
    stream, group = io.StringIO(PAGE), DataGroup()
    result = WebAndDataResult(html=stream, url=None, data=group)
    assert (result.html, result.url, result.data, result._version) == (stream, None, group, 1)
    part = result._sub_results["web"]
    assert isinstance(part.html, File) and part.html.getvalue() == PAGE and part.url is None
    assert result._sub_results["web"].html is not part.html


@pytest.mark.parametrize("data", [None, DataGroup()])
def test_web_and_data_without_data(data):
    result = WebAndDataResult(url="https://example.com", data=data)
    assert list(result._sub_results) == ["web", "data"]
    document = result._serialize()
    assert list(document)[4:] == ["web", "data"] and document["data"] == []
    assert document["view_type"] == "web_and_data"


def test_web_and_data_documents():
    group = DataGroup(DataItem("Pages", 1))
    document = WebAndDataResult(url="https://example.com", data=group)._serialize()
    assert document["data"] == group._serialize()
    document = WebResult(url="https://example.com")._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "web", "data"]
    assert (document["view_type"], document["data"]) == ("web", [])


def test_web_from_path(tmp_path, storage):
    path = tmp_path / "page.html"
    path.write_text(PAGE, encoding="utf-8")
    result = WebResult.from_path(path)
    assert isinstance(result.html, File) and result.url is None
    result._serialize()
    assert storage.uploads[0].content == PAGE.encode()


def test_web_part_takes_keywords_only():
    assert (_WebSubResult().html, _WebSubResult().url) == (None, None)
    with pytest.raises(TypeError):
        _WebSubResult(File())
    with pytest.raises(TypeError, match="Argument 'url'"):
        _WebSubResult(url=5)
    with pytest.raises(TypeError, match="Argument 'url'"):
        WebAndDataResult(url=5)


# --- PDF


def test_a_document_is_uploaded_and_its_url_sent(storage, no_warnings):
    document = PDFResult(file=File.from_data(PDF))._serialize()
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type, upload.content) == ("pdfview.pdf", "pdf", PDF)
    assert storage.platform.requests[0].target == "/api/storage/temporary_file/?view_type=pdf"
    assert list(document) == ["view_type", "version", "status", "error_message", "pdf", "data"]
    assert document == {"view_type": "pdf", "version": 1, "status": "success", "error_message": "",
                        "pdf": {"url": upload.download_url}, "data": []}
    assert storage.fetch(upload.download_url) == PDF


def test_every_serialisation_uploads_again(storage):
    result = PDFResult(file=File.from_data(PDF))
    result._serialize()
    result._serialize()
    assert [u.content for u in storage.uploads] == [PDF, PDF]


@pytest.mark.parametrize("url", ["https://example.com/report.pdf", ""])
def test_a_document_url_is_sent_as_it_is(platform, no_warnings, url):
    assert PDFResult(url=url)._serialize()["pdf"] == {"url": url}
    assert platform.requests == []


def test_both_document_and_url(platform):
    with pytest.warns(UserWarning) as caught:
        part = _PDFSubResult(file=File.from_data(PDF), url="https://example.com/a.pdf")._serialize()
    assert part == {"url": "https://example.com/a.pdf"}
    assert [str(w.message) for w in caught] == ["Both file and url are defined, url is used"]
    assert platform.requests == []


def test_neither_document_nor_url(no_warnings):
    with pytest.raises(ValueError, match="^Either provide file or url named argument$"):
        PDFResult()._serialize()


def test_a_document_of_another_kind_fails_when_opened(platform):
    with pytest.raises(AttributeError):
        PDFResult(file="report.pdf")._serialize()
    assert platform.requests == []


def test_pdf_from_path(tmp_path, storage):
    path = tmp_path / "report.pdf"
    path.write_bytes(PDF)
    result = PDFResult.from_path(str(path))
    assert isinstance(result.file, File) and result.url is None and result._version == 1
    result._serialize()
    assert storage.uploads[0].content == PDF


def test_pdf_takes_keywords_only():
    with pytest.raises(TypeError):
        PDFResult(File())
    part = PDFResult(url="u")._sub_results["pdf"]
    assert isinstance(part, _PDFSubResult) and (part.file, part.url) == (None, "u")


def test_failed_upload_gives_no_document(platform):
    platform.route("POST", "storage/temporary_file/", status=500)
    with pytest.raises(requests.HTTPError):
        PDFResult(file=File.from_data(PDF))._serialize()
