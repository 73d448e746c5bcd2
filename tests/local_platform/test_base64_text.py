"""The template services of the local platform read base64 input by the SDK's own rule."""
import base64
import gzip
import json

import pytest
import requests

from tests import base64_cases
from tests.base64_cases import DATA, TEXT
from local_platform import section_templates, word_templates


def post_section_input(platform, text):
    return requests.post(platform.base_url + section_templates.PATH, json={"input": text}, timeout=10)


@base64_cases.READ
def test_the_services_read_input_in_wrapped_lines(platform, spread):
    assert word_templates.filled_document({"tags": {}, "file_content": spread(TEXT)}) == b"FILLED DOCX\n{}\n" + DATA
    service = section_templates.SectionTemplates(platform)
    document = json.dumps({"materials": []})
    reply = post_section_input(platform, spread(base64.b64encode(gzip.compress(document.encode())).decode()))
    assert reply.status_code == 200 and service.texts == [document] and platform.errors == []


@base64_cases.REFUSED
def test_the_services_refuse_a_stray_character_or_a_wrong_padding(platform, text):
    with pytest.raises(ValueError) as raised:
        word_templates.filled_document({"tags": {}, "file_content": text})
    base64_cases.same_error(raised.value, text)
    section_templates.SectionTemplates(platform)
    assert post_section_input(platform, text).status_code == 500
    [error] = platform.errors
    base64_cases.same_error(error, text)
