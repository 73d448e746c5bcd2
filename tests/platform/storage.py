"""The platform's temporary file storage on the local platform: upload URLs, the upload and the download."""
import email
from dataclasses import dataclass

import requests

from .server import Reply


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
    """Answers "storage/temporary_file/" with upload and download URLs on the same server and keeps the uploads."""

    def __init__(self, platform):
        self.platform = platform
        self.uploads: list[Upload] = []
        self.asked: list[tuple[str, str | None]] = []  # (file name, view type) per request for URLs
        platform.route("POST", "storage/temporary_file/", handler=self._urls)
        platform.route("POST", "/storage/upload", handler=self._upload)
        platform.route("GET", "/storage/download", handler=self._download)

    def _urls(self, request):
        self.asked.append((request.json()["file_name"], dict(request.query).get("view_type")))
        key = str(len(self.asked))
        return Reply(json={
            "temporary_upload_url": self.platform.url("storage/upload"),
            "temporary_upload_kwargs": {"data": {"key": key}},
            "temporary_download_url": self.platform.url(f"storage/download?key={key}"),
        })

    def _upload(self, request):
        fields = multipart_fields(request)
        key = fields["key"].decode()
        file_name, view_type = self.asked[int(key) - 1]
        self.uploads.append(Upload(file_name, view_type, fields["file"],
                                   self.platform.url(f"storage/download?key={key}"),
                                   request.headers.get("Authorization")))
        return Reply(status=204)

    def _download(self, request):
        url = self.platform.url(f"storage/download?key={dict(request.query)['key']}")
        return Reply(body=next(upload.content for upload in self.uploads if upload.download_url == url))

    @property
    def only(self) -> Upload:
        assert len(self.uploads) == 1, self.uploads
        return self.uploads[0]

    @staticmethod
    def fetch(url):
        """The bytes the platform serves at a download URL."""
        reply = requests.get(url, timeout=10)
        reply.raise_for_status()
        return reply.content
