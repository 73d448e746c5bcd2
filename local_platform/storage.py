"""The platform's temporary file storage on the local platform: upload URLs, the upload and the download."""
import email
import json
from dataclasses import dataclass

import requests

from .server import Reply, StandIn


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


class Storage(StandIn):
    """Answers "storage/temporary_file/" with upload and download URLs on the same server and keeps the uploads."""

    ROUTES = (("POST", "storage/temporary_file/"), ("POST", "/storage/upload"), ("GET", "/storage/download"))

    def __init__(self, platform):
        super().__init__(platform)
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


class FillingService(StandIn):
    """A service that reads a JSON file from temporary storage and stores the file it makes of it at an upload
    location, then answers: the shape of the template-filling services that go through storage.

    A service names its path, the request's keys of the download URL, upload URL and upload form data, the name of
    the file it uploads, its status when told to fail, and how it makes its file (`made`). It keeps each request
    body and the raw file it read.
    """

    PATH = DOWNLOAD = UPLOAD = UPLOAD_DATA = FILE_NAME = None
    FAILURE_STATUS = 500

    def __init__(self, platform, storage: Storage | None = None):
        super().__init__(platform)
        self.storage = storage or Storage(platform)
        self.requests = []  # the request bodies, as the service received them
        self.read = []      # the files read from temporary storage, as bytes
        self.failure = None
        platform.route("POST", self.PATH, handler=self._fill)

    def made(self, content) -> bytes:
        raise NotImplementedError

    def fail(self, status=None, error=None):
        """The service fails from now on, answering `status` with a JSON error record."""
        self.failure = Reply(status=status or self.FAILURE_STATUS,
                             json=error if error is not None else {"detail": "failed"})

    def _fill(self, request):
        body = request.json()
        self.requests.append(body)
        if self.failure is not None:
            return self.failure
        read = requests.get(body[self.DOWNLOAD], timeout=10)
        read.raise_for_status()
        self.read.append(read.content)
        upload = requests.post(body[self.UPLOAD], data=body[self.UPLOAD_DATA],
                               files={"file": (self.FILE_NAME, self.made(json.loads(read.content)))}, timeout=10)
        upload.raise_for_status()
        return Reply(json={"status": "done"})
