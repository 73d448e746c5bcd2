import email
import io
from dataclasses import dataclass

import pytest
import requests
from PIL import Image

from tests.platform import Reply


@dataclass
class Upload:
    """One file that reached the temporary storage."""

    file_name: str
    view_type: str | None
    content: bytes
    download_url: str
    authorization: str | None


def multipart_fields(request):
    head = b"Content-Type: " + request.headers["Content-Type"].encode() + b"\r\n\r\n"
    message = email.message_from_bytes(head + request.body)
    return {part.get_param("name", header="content-disposition"): part.get_payload(decode=True)
            for part in message.get_payload()}


class Storage:
    """The platform's temporary file storage: upload URLs, the upload itself and the download."""

    def __init__(self, platform):
        self.platform = platform
        self.uploads: list[Upload] = []
        self._asked: dict[str, tuple[str, str | None]] = {}
        platform.route("POST", "storage/temporary_file/", handler=self._urls)
        platform.route("POST", "/storage/upload", handler=self._upload)
        platform.route("GET", "/storage/download", handler=self._download)

    def _urls(self, request):
        key = str(len(self._asked) + 1)
        self._asked[key] = (request.json()["file_name"], dict(request.query).get("view_type"))
        return Reply(json={
            "temporary_upload_url": self.platform.url("storage/upload"),
            "temporary_upload_kwargs": {"data": {"key": key}},
            "temporary_download_url": self.platform.url(f"storage/download?key={key}"),
        })

    def _upload(self, request):
        fields = multipart_fields(request)
        key = fields["key"].decode()
        file_name, view_type = self._asked[key]
        self.uploads.append(Upload(file_name, view_type, fields["file"],
                                   self.platform.url(f"storage/download?key={key}"),
                                   request.headers.get("Authorization")))
        return Reply(status=204)

    def _download(self, request):
        key = dict(request.query)["key"]
        return Reply(body=next(u.content for u in self.uploads if u.download_url.endswith(f"key={key}")))

    @staticmethod
    def fetch(url):
        """The bytes the platform serves at a download URL."""
        reply = requests.get(url, timeout=10)
        reply.raise_for_status()
        return reply.content


@pytest.fixture
def storage(platform):
    store = Storage(platform)
    yield store
    assert platform.errors == []


def picture(kind):
    """A small real picture in one of the formats Pillow writes."""
    buffer = io.BytesIO()
    Image.new("RGB", (3, 2), (200, 30, 30)).save(buffer, kind)
    return buffer.getvalue()


@pytest.fixture(scope="session")
def pictures():
    return {kind.lower(): picture(kind) for kind in ("PNG", "JPEG", "GIF", "WEBP")}
