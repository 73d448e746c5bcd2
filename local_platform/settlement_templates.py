"""The template-filling service of the settlement program on the local platform: "fillsedvoratemplate/v1/jobs/".

The service gets the model document as the JSON body of the request and answers {"input_file": <text>}. The input
file here is a recorded one: a fixed header followed by a line per soil, layer and vertical of the document, so a
test can tell that the file it gets back was made from the model it sent.
"""
from .server import Reply, StandIn

PATH = "fillsedvoratemplate/v1/jobs/"


def recorded_input_file(document) -> str:
    model = document["input"]
    lines = ["[SEDVORA INPUT FILE]", f"model_type={model['model_type']}", f"title_1={model['title_1']}"]
    lines += [f"soil={soil['name']}" for soil in model["soils"]]
    layers = model["geometry"]["layers"] if model["model_type"] == 0 else model["layers"]
    lines += [f"layer={layer[1] if model['model_type'] == 0 else layer['material']}" for layer in layers]
    lines += [f"vertical={vertical['x']}" for vertical in model["verticals"]]
    return "\r\n".join(lines) + "\r\n"


class SettlementTemplates(StandIn):
    """Answers the service and keeps each request body as the service received it; `made` makes the input file
    of a request body (the recorded one here)."""

    ROUTES = (("POST", PATH),)

    def __init__(self, platform):
        super().__init__(platform)
        self.requests = []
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
        return Reply(json={"input_file": self.made(body)})

    def made(self, body) -> str:
        return recorded_input_file(body)
