"""The template-filling service of the section-check program on the local platform: "fillsecturatemplate/v2/jobs/".

The service gets the model document as base64 text of its gzip-compressed JSON under "input" and answers the XML
input file, compressed and encoded the same way, under "input_file". The input file here is a recorded one: one
element per object entry of the document, carrying the entry's class name and id, so a test can tell that the file
it receives was made from the model it sent.
"""
import base64
import gzip
import json
from xml.sax.saxutils import quoteattr

from . import base64_text
from .server import Reply, StandIn

PATH = "fillsecturatemplate/v2/jobs/"


def recorded_input_file(document) -> bytes:
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<SectionModel>"]
    for member, entries in document.items():
        if isinstance(entries, list):
            for class_name, record in entries:
                lines.append(f"  <Object list={quoteattr(member)} class={quoteattr(class_name)} "
                             f"id={quoteattr(str(record.get('id', '')))}/>")
    lines.append("</SectionModel>")
    return "\n".join(lines).encode()


class SectionTemplates(StandIn):
    """Answers the service and keeps each request and the document decoded from it."""

    ROUTES = (("POST", PATH),)

    def __init__(self, platform):
        super().__init__(platform)
        self.requests = []   # the request bodies, as the service received them
        self.texts = []      # the model documents as the JSON text that was sent
        self.failure = None
        self.reply = None    # a reply of one's own instead of the recorded file
        platform.route("POST", PATH, handler=self._fill)

    def fail(self, status=500, error=None):
        """The service fails from now on, answering `status` with a JSON error record."""
        self.failure = Reply(status=status, json=error if error is not None else {"detail": "failed"})

    def _fill(self, request):
        body = request.json()
        self.requests.append(body)
        if self.failure is not None:
            return self.failure
        text = gzip.decompress(base64_text.decode(body["input"])).decode("utf-8")
        self.texts.append(text)
        if self.reply is not None:
            return Reply(json=self.reply)
        xml = recorded_input_file(json.loads(text))
        return Reply(json={"input_file": base64.b64encode(gzip.compress(xml)).decode()})
