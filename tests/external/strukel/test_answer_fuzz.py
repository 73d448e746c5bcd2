"""Seeded fuzz of the job's getters over workers' answers of any shape: a file member that holds no readable body
is the worker's fault, reported as ExecutionError; nothing else escapes, and the results never hold the files."""
import base64
import io
import random

import pytest

import tessam.external.strukel as s
from tessam.errors import ExecutionError

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ \n\x00\u00e9\ud800"


def random_value(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return base64.b64encode(rng.randbytes(rng.randrange(40))).decode()
    if kind == 1:
        return "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(30)))
    if kind == 2:
        return None
    if kind == 3:
        return rng.randrange(-5, 5)
    if kind == 4:
        return [rng.random()]
    if kind == 5:
        return {"body": "AAAA"}
    return ""


@pytest.mark.parametrize("seed", range(4))
def test_getters_survive_any_answer(seed):
    rng = random.Random(seed)
    job = s.StrukelAnalysis(s.Model(), return_model=True)
    for _ in range(500):
        answer = {key: random_value(rng) for key in ("ModelFile", "ResultFile", "Forces") if rng.random() < 0.9}
        job._result_content = answer
        assert job.get_results() == {k: v for k, v in answer.items() if k not in ("ModelFile", "ResultFile")}
        for getter in (job.get_model_file, job.get_result_file):
            try:
                body = getter(as_file=rng.random() < 0.5)
            except KeyError:
                assert ("ModelFile" if getter == job.get_model_file else "ResultFile") not in answer
            except ExecutionError:
                pass
            else:
                assert body is None or isinstance(body, io.BytesIO) or hasattr(body, "getvalue_binary")
