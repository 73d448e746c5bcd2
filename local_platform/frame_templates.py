"""The template-filling service of the structural program on the local platform: "fillframixtemplate/v6/jobs/".

The service gets {"input": model document} as the JSON body and answers {"input_file": ..., "def_file": ...}, each
the base64 text of the gzip-compressed file. The files here are recorded ones: the input file names every node,
beam and plane of the document, so a test can tell that the file it gets back was made from the model it sent.
"""
import base64
import gzip

from .server import Reply, StandIn

PATH = "fillframixtemplate/v6/jobs/"


def recorded_input_file(document) -> bytes:
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<project>"]
    lines += [f'  <node id="{node["Node"]["object_id"]}" name="{node["Node"]["name"]}"/>' for node in document["nodes"]]
    lines += [f'  <beam id="{beam["Beam"]["object_id"]}" name="{beam["Beam"]["name"]}"/>' for beam in document["beams"]]
    lines += [f'  <plane id="{plane["Plane"]["object_id"]}" name="{plane["Plane"]["name"]}"/>'
              for plane in document["planes"]]
    lines.append("</project>")
    return ("\n".join(lines) + "\n").encode()


RECORDED_DEF_FILE = b'<?xml version="1.0" encoding="UTF-8"?>\n<def_file version="6"/>\n'


def packed(content: bytes) -> str:
    return base64.b64encode(gzip.compress(content)).decode()


class FrameTemplates(StandIn):
    """Answers the service and keeps each request body; `made` makes the input file of a model document (the
    recorded one here), and `reply` replaces the whole answer when set."""

    ROUTES = (("POST", PATH),)

    def __init__(self, platform):
        super().__init__(platform)
        self.requests = []
        self.failure = None
        self.reply = None
        platform.route("POST", PATH, handler=self._fill)

    def fail(self, status=500, error=None):
        """The service fails from now on, answering `status` with a JSON error record."""
        self.failure = Reply(status=status, json=error if error is not None else {"detail": "failed"})

    def _fill(self, request):
        body = request.json()
        self.requests.append(body)
        if self.failure is not None:
            return self.failure
        if self.reply is not None:
            return Reply(json=self.reply)
        return Reply(json={"input_file": packed(self.made(body["input"])), "def_file": packed(RECORDED_DEF_FILE)})

    def made(self, document) -> bytes:
        return recorded_input_file(document)
