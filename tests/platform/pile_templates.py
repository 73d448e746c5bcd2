"""The template-filling service of the pile program on the local platform: "fillpiloratemplate/v2/jobs/".

The service gets the download URL of a model document in temporary storage and an upload location; it reads the
document, and stores the input file it makes of it at the upload location, then answers. The input file here is a
recorded one: a fixed header followed by one line per profile, pile type and pile of the document, so a test can
tell that the file it downloads was made from the model it sent.
"""
import json

import requests

from .server import Reply
from .storage import Storage

PATH = "fillpiloratemplate/v2/jobs/"


def recorded_input_file(document) -> bytes:
    lines = ["[PILORA INPUT FILE]", f"model_type={document['model_type']}",
             f"title_1={document['metadata']['title_1']}"]
    lines += [f"profile={profile['name']}" for profile in document["profiles"]]
    lines += [f"pile_type={pile_type['name']}" for pile_type in document["pile_types"]]
    lines += [f"pile={pile['name']}" for pile in document["piles"]]
    return ("\r\n".join(lines) + "\r\n").encode()


class PileTemplates:
    """Answers the service and keeps each request and the document it read."""

    def __init__(self, platform, storage: Storage | None = None):
        self.platform = platform
        self.storage = storage or Storage(platform)
        self.requests = []   # the request bodies, as the service received them
        self.documents = []  # the model documents read from temporary storage, as bytes
        self.failure = None
        platform.route("POST", PATH, handler=self._fill)

    def fail(self, status=500, error=None):
        """The service fails from now on, answering `status` with a JSON error record."""
        self.failure = Reply(status=status, json=error if error is not None else {"detail": "failed"})

    def _fill(self, request):
        body = request.json()
        self.requests.append(body)
        if self.failure is not None:
            return self.failure
        document = requests.get(body["input_url"], timeout=10)
        document.raise_for_status()
        self.documents.append(document.content)
        upload = requests.post(body["upload_url"], data=body["upload_data"],
                               files={"file": ("input.foi", recorded_input_file(json.loads(document.content)))},
                               timeout=10)
        upload.raise_for_status()
        return Reply(json={"status": "done"})
