"""The Word template-filling service on the local platform: "fillwordfile/v3/jobs/".

The service gets the download URL of a template payload in temporary storage ({"file_content": <base64 of the
.docx>, "tags": {...}}) and an upload location with its form data; it stores the filled document there and
answers. The filled document here is a recorded one: a header, the tags as sorted JSON and the template's bytes,
so a test can tell that what it downloads was made from what it sent.
"""
import json

from . import base64_text
from .storage import FillingService, Storage

PATH = "fillwordfile/v3/jobs/"


def filled_document(payload) -> bytes:
    tags = json.dumps(payload["tags"], sort_keys=True).encode()
    return b"FILLED DOCX\n" + tags + b"\n" + base64_text.decode(payload["file_content"])


class WordTemplates(FillingService):
    """Answers the service and keeps each request body and the payload it read."""

    PATH, DOWNLOAD, UPLOAD, UPLOAD_DATA = PATH, "download_url", "result_upload_url", "result_upload_kwargs"
    ROUTES = (("POST", PATH),)
    FILE_NAME, FAILURE_STATUS = "filled.docx", 400

    def __init__(self, platform, storage: Storage | None = None):
        super().__init__(platform, storage)
        self.payloads = self.read  # the raw template payloads read from temporary storage

    def made(self, content) -> bytes:
        return filled_document(content)
