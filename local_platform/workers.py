"""The platform's job interface on the local platform, with a stand-in worker per queue.

Wire form, as ``tessam.external.external_program`` speaks it:

    POST /api/jobs/        {"queue": <text>, "version": <int>, "content": {<members>}}
                           -> 201 {"id": "<n>", "status": "queued"}
    GET  /api/jobs/<n>/    -> {"id": "<n>", "status": "running"} while the worker runs, then
                              {"id": "<n>", "status": "success", "result": {<answer>}} or
                              {"id": "<n>", "status": "error", "message": "<the worker's message>"}

The answer (the job's result content) is one JSON object. Files travel in it as base64 text:

- by extension, for the geotechnical programs' jobs that read it with ``_get_zarurad_file_body``:
  ``{".fod": <base64>, ".err": <base64>}``;
- by member, for the jobs that read it with ``_get_result`` or ``_get_file_body``:
  ``{"output_xml": <base64>}``, or nested where the job reads it so (``{"model": {"body": <base64>}}``);
- every other member as the job reads it.

In a test, take the ``workers`` fixture and register what each queue answers, before the job runs:

    workers.answer("pilora", files={".fod": FIXTURES / "tension_v19.fod"})   # Path, bytes or text
    workers.answer("robot", {"results": {...}}, files={"model_file": b"..."})
    workers.answer("excel", {"result": {...}}, version=1)   # only jobs of that content version
    workers.work("excel", lambda content: {...})              # the answer made of each job's content
    workers.fail("pilora", "Failed calculation")              # the worker reports this message
    workers.stall("pilora")                                   # never finishes: the job times out
    workers.refuse("pilora", 503)                             # the job interface itself fails

A job takes the first registered answer of its queue (and version) that has uses left; ``times=n``
limits an answer to n jobs, so ``answer(..., times=1)`` followed by another ``answer`` scripts a
retry. ``polls=n`` keeps a job running for its first n status requests. Afterwards,
``workers.jobs`` (or ``workers.only``) holds what each job delivered: queue, version, content
and the raw body. A queue without a registered answer refuses the job with 404, and the refusal's text (in
its body and its status line, so the job's error says it too) gives the line that registers one: ``ANSWERS``
holds that line for each program's queue, with the members its job reads.
"""

from __future__ import annotations

import base64
import itertools
import json
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Mapping

from .server import Reply, Request, StandIn

__all__ = ["ANSWERS", "Answer", "Job", "Workers", "file_body"]

# For each program's queue, the line that registers what its job reads of the answer; each name stands for the
# program's file (bytes, text or a Path) or, for results, its result members. The README shows the same lines.
ANSWERS = {
    "pilora": 'workers.answer("pilora", files={".fod": fod})',
    "framix": 'workers.answer("framix", files={"output_xml": output_xml})',
    "sedvora": 'workers.answer("sedvora", files={".sld": sld})',
    "strukel": 'workers.answer("strukel", results, files={"ModelFile": model_file, "ResultFile": result_file})',
    "sectura": 'workers.answer("sectura", files={"body": result_xml})',
    "excel": 'workers.answer("excel", {"result_v2": {"filled_template": file_body(xlsx), "named_cells": [], '
             '"direct_cells": []}, "success": True})',
    "plavex": 'workers.answer("plavex", {"model": {"body": file_body(results_zip)}})',
    "wallora": 'workers.answer("wallora", files={".shd": shd})',
    "slopera": 'workers.answer("slopera", files={".sto": sto})',
    "kelvora": 'workers.answer("kelvora", files={".stix": stix})',
    "dravik": 'workers.answer("dravik", files={"body": output})',
    "robot": 'workers.answer("robot", {"results": results}, files={"model_file": rtd})',
}
# help() shows them too.
__doc__ += "\nEach program's job answered, as ``ANSWERS`` has it:\n\n" + "".join(
    f"    {line}\n" for line in ANSWERS.values())


def file_body(data: bytes | str | Path) -> str:
    """A file as a worker's answer holds it: base64 text of its bytes (text is taken as UTF-8)."""
    if isinstance(data, Path):
        data = data.read_bytes()
    elif isinstance(data, str):
        data = data.encode("utf-8")
    return base64.b64encode(data).decode("ascii")


@dataclass
class Answer:
    """What a worker of one queue does with a job."""

    queue: str
    version: Any = None  # None: jobs of any version
    result: dict | None = None  # success with this answer
    message: str | None = None  # failure with this worker message
    stall: bool = False  # runs until the client gives up
    refuse: int | None = None  # the job interface answers the POST with this status
    polls: int = 0
    times: int | None = None
    uses: int = 0
    work: Callable[[dict], dict] | None = None  # success with what this makes of the job's content

    def serves(self, queue: str, version: Any) -> bool:
        if self.queue != queue or (self.times is not None and self.uses >= self.times):
            return False
        return self.version is None or self.version == version


@dataclass
class Job:
    """One job as the platform received it."""

    id: str
    queue: str
    version: Any
    content: dict
    body: bytes
    request: Request
    answer: Answer
    polls: int = 0
    status_requests: list[Request] = field(default_factory=list)
    result: dict | None = None  # the answer made of this job's content, for an answer that works


class Workers(StandIn):
    """The job interface of the local platform: answers per queue, and a log of the jobs."""

    ROUTES = (("POST", "jobs/"), ("GET", "jobs/<id>/"))

    def __init__(self, platform) -> None:
        super().__init__(platform)
        self._lock = threading.Lock()
        self._answers: list[Answer] = []
        self._ids = itertools.count(1)
        self.jobs: list[Job] = []
        platform.route("POST", "jobs/", handler=self._post)

    # -- what the workers answer ------------------------------------------

    def answer(self, queue: str, result: Mapping | None = None, *,
               files: Mapping[str, bytes | str | Path] | None = None, version: Any = None,
               polls: int = 0, times: int | None = None) -> Answer:
        """Success with ``result``, plus ``files`` encoded as base64 under their keys."""
        content = dict(result or {})
        for key, data in (files or {}).items():
            content[key] = file_body(data)
        return self._add(Answer(queue, version, result=content, polls=polls, times=times))

    def work(self, queue: str, function: Callable[[dict], dict], *, version: Any = None, polls: int = 0,
             times: int | None = None) -> Answer:
        """Success with ``function(content)``: the worker computes its answer from each job's content."""
        return self._add(Answer(queue, version, polls=polls, times=times, work=function))

    def fail(self, queue: str, message: str | None, *, version: Any = None, polls: int = 0,
             times: int | None = None) -> Answer:
        """The worker reports a failure with ``message``."""
        return self._add(Answer(queue, version, message=message, polls=polls, times=times))

    def stall(self, queue: str, *, version: Any = None, times: int | None = None) -> Answer:
        """The worker never finishes."""
        return self._add(Answer(queue, version, stall=True, times=times))

    def refuse(self, queue: str, status: int = 503, *, version: Any = None, times: int | None = None) -> Answer:
        """The job interface fails the job with ``status``."""
        return self._add(Answer(queue, version, refuse=status, times=times))

    def _add(self, answer: Answer) -> Answer:
        with self._lock:
            self._answers.append(answer)
        return answer

    # -- what the jobs delivered ------------------------------------------

    @property
    def only(self) -> Job:
        assert len(self.jobs) == 1, [(job.queue, job.id) for job in self.jobs]
        return self.jobs[0]

    # -- the job interface --------------------------------------------------

    def _post(self, request: Request) -> Reply:
        try:
            document = json.loads(request.body)
            queue, version, content = document["queue"], document["version"], document["content"]
        except (ValueError, KeyError, TypeError):
            return Reply(status=400, json={"detail": "a job is {queue, version, content}"})
        if not isinstance(content, dict) or not isinstance(queue, str):
            return Reply(status=400, json={"detail": "a job is {queue, version, content}"})
        with self._lock:
            answer = next((a for a in self._answers if a.serves(queue, version)), None)
            if answer is None:
                # Written as JSON writes a text, the queue stays one line of ASCII: the status line carries it.
                line = ANSWERS.get(queue, f"workers.answer({json.dumps(queue)}, result)")
                message = (f"no worker serves queue {json.dumps(queue)} (version {json.dumps(version)}): register "
                           f"its answer before the job runs, as {line}")
                return Reply(status=404, json={"detail": message}, reason=message)
            answer.uses += 1
            job = Job(str(next(self._ids)), queue, version, content, request.body, request, answer)
            self.jobs.append(job)
        if answer.refuse is not None:
            return Reply(status=answer.refuse, json={"detail": "the job interface is unavailable"})
        if answer.work is not None:
            job.result = answer.work(content)
        self.platform.route("GET", f"jobs/{job.id}/", handler=lambda r: self._status(job, r))
        return Reply(status=201, json={"id": job.id, "status": "queued"})

    def _status(self, job: Job, request: Request) -> Reply:
        with self._lock:
            job.status_requests.append(request)
            job.polls += 1
            answer = job.answer
            if answer.stall or job.polls <= answer.polls:
                return Reply(json={"id": job.id, "status": "running"})
        if job.result is not None:
            return Reply(json={"id": job.id, "status": "success", "result": job.result})
        if answer.result is not None:
            return Reply(json={"id": job.id, "status": "success", "result": answer.result})
        return Reply(json={"id": job.id, "status": "error", "message": answer.message})
