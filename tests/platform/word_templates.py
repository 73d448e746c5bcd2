"""The Word template-filling service on the local platform: "fillwordfile/v3/jobs/".

The service gets the download URL of a template payload in temporary storage ({"file_content": <base64 of the
.docx>, "tags": {...}}) and an upload location with its form data; it stores the filled document there and
answers. The filled document here is a recorded one: a header, the tags as sorted JSON and the template's bytes,
so a test can tell that what it downloads was made from what it sent.
"""
import base64
import json

import requests

from .server import Reply
from .storage import Storage

PATH = "fillwordfile/v3/jobs/"


def filled_document(payload) -> bytes:
    tags = json.dumps(payload["tags"], sort_keys=True).encode()
    return b"FILLED DOCX\n" + tags + b"\n" + base64.b64decode(payload["file_content"], validate=True)


class WordTemplates:
    """Answers the service and keeps each request body and the payload it read."""

    def __init__(self, platform, storage: Storage | None = None):
        self.platform = platform
        self.storage = storage or Storage(platform)
        self.requests = []  # the request bodies, as the service received them
        self.payloads = []  # the raw template payloads read from temporary storage
        self.failure = None
        platform.route("POST", PATH, handler=self._fill)

    def fail(self, status=400, error=None):
        """The service fails from now on, answering `status` with a JSON error record."""
        self.failure = Reply(status=status, json=error if error is not None else {"detail": "failed"})

    def _fill(self, request):
        body = request.json()
        self.requests.append(body)
        if self.failure is not None:
            return self.failure
        payload = requests.get(body["download_url"], timeout=10)
        payload.raise_for_status()
        self.payloads.append(payload.content)
        upload = requests.post(body["result_upload_url"], data=body["result_upload_kwargs"],
                               files={"file": ("filled.docx", filled_document(json.loads(payload.content)))},
                               timeout=10)
        upload.raise_for_status()
        return Reply(json={"status": "done"})
