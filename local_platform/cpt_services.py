"""The platform's CPT parsing and classification services on the local platform.

The answers come from the stand-in services of cpt.py, so the tests, the example app and the benchmarks see the
same deterministic replies; failures are answered as the hosted services answer them, with
status 400 and {"error_type": ..., "message": ...}.
"""
from . import cpt as services
from .server import Reply, StandIn

PARSE = "parsecptfile/v2/jobs/"
CLASSIFY = "classifycpt/v2/jobs/"


class CPTServices(StandIn):
    """Answers both services on a Platform and keeps the request bodies it received."""

    ROUTES = (("POST", PARSE), ("POST", CLASSIFY))

    def __init__(self, platform):
        super().__init__(platform)
        self.parsed = []      # request bodies of the parsing service
        self.classified = []  # request bodies of the classification service
        platform.route("POST", PARSE, handler=self._parse)
        platform.route("POST", CLASSIFY, handler=self._classify)

    @staticmethod
    def _answer(function, body):
        try:
            return Reply(json=function(body))
        except services.ServiceError as error:
            return Reply(status=400, json={"error_type": error.error_type, "message": error.message})

    def _parse(self, request):
        body = request.json()
        self.parsed.append(body)
        return self._answer(services.parse_request, body)

    def _classify(self, request):
        body = request.json()
        self.classified.append(body)
        return self._answer(services.classify, body)
