import inspect
import subprocess
import sys

import pytest
import requests

from tessam import entiqa
from tessam.core import _Context, _get_requests_headers

from .records import entity_record


def test_module_constants():
    assert entiqa._DEFAULT_PAGINATION_LIMIT == 100
    assert entiqa._REQUEST_TIMEOUT == 10
    description = entiqa._PRIVILEGED_PARAM_DESCRIPTION
    assert len(description) == 706
    assert description.startswith("\n:param privileged: bypass the user access restrictions")
    assert description.endswith("This is to provide an additional layer of security / awareness.\n")


def test_loading_does_not_import_the_form_module():
    code = "import sys, tessam.entiqa; print('tessam.parametrization' in sys.modules)"
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "False"


def test_app_facing_classes():
    assert issubclass(entiqa.API, entiqa._API)
    for name in ("API", "Entity", "EntityList", "EntityType", "EntityRevision", "User", "FileResource"):
        cls = getattr(entiqa, name)
        assert cls.__module__ == "tessam.entiqa"
        assert cls.__qualname__ == name


def test_client_from_token_and_host():
    client = entiqa._API("secret", "https://platform.test/api/")
    assert vars(client) == {"_headers": _get_requests_headers("secret"), "host": "https://platform.test/api/"}
    assert entiqa._API("secret", None).host is None


class _Text(str):
    pass


@pytest.mark.parametrize(
    "token, host, name, given",
    [
        (5, "https://platform.test/api/", "token", "int"),
        (5, 6, "token", "int"),
        ("secret", b"https://platform.test/api/", "host", "bytes"),
        (_Text("secret"), "https://platform.test/api/", "token", "_Text"),
    ],
)
def test_client_refuses_non_text(token, host, name, given):
    with pytest.raises(TypeError) as raised:
        entiqa._API(token, host)
    assert str(raised.value) == f"Argument '{name}' has incorrect type (expected str, got {given})"


def test_job_client_takes_the_running_job(platform):
    client = entiqa.API()
    assert client.host == platform.base_url
    assert client._headers == _get_requests_headers("job-token")
    assert vars(client) == vars(entiqa._API("job-token", platform.base_url))


def test_job_client_keeps_the_token_it_was_made_with(platform, monkeypatch):
    platform.route("GET", "entities/5/", json=entity_record(5))
    client = entiqa.API()
    monkeypatch.setattr(_Context, "job_token", "later-token")
    client._request_entity(entity_id=5, include_params=False, privileged=False)
    assert platform.last.headers["Authorization"] == _get_requests_headers("job-token")["Authorization"]


def test_job_client_without_token_does_not_ask_for_the_endpoint(monkeypatch):
    monkeypatch.setattr(_Context, "job_token", None)
    # An unset endpoint would fail with its own message if it were read.
    monkeypatch.setattr(_Context, "api_endpoint", None)
    with pytest.raises(EnvironmentError) as caught:
        entiqa.API()
    assert str(caught.value) == "Job token is not set"


def test_job_client_accepts_an_empty_token(platform, monkeypatch):
    monkeypatch.setattr(_Context, "job_token", "")
    assert entiqa.API()._headers == _get_requests_headers("")


def test_job_client_takes_no_arguments(platform):
    with pytest.raises(TypeError):
        entiqa.API("job-token")


@pytest.mark.parametrize(
    "keywords, expected",
    [
        (
            {"include_params": True, "privileged": False},
            [("properties", "true"), ("param_types", "true"), ("privileged", "false")],
        ),
        (
            {"include_params": False, "privileged": True, "entity_type_names": ["a", "b"], "limit": 100, "offset": 200},
            [
                ("properties", "false"),
                ("param_types", "false"),
                ("entity_type", ["a", "b"]),
                ("limit", 100),
                ("offset", 200),
                ("privileged", "true"),
            ],
        ),
        (
            {"include_params": True, "privileged": True, "limit": 0},
            [("properties", "true"), ("param_types", "true"), ("limit", 0), ("privileged", "true")],
        ),
        (
            {"include_params": False, "privileged": False, "entity_type_names": []},
            [("properties", "false"), ("param_types", "false"), ("entity_type", []), ("privileged", "false")],
        ),
    ],
)
def test_entity_query_params(keywords, expected):
    client = entiqa._API("secret", "https://platform.test/api/")
    assert list(client._entity_query_params(**keywords).items()) == expected


@pytest.mark.parametrize(
    "call",
    [
        lambda client: client._entity_query_params(include_params=True, privileged=False, offset=0),
        lambda client: client._entity_query_params(include_params=True, privileged=False, offset=5, limit=None),
    ],
)
def test_entity_query_params_refuse_offset_without_limit(call):
    client = entiqa._API("secret", "https://platform.test/api/")
    with pytest.raises(TypeError, match="^Not possible to use offset is not None together with limit is None$"):
        call(client)


@pytest.mark.parametrize(
    "call",
    [
        lambda client: client._entity_query_params(True, False),
        lambda client: client._entity_query_params(include_params=True),
        lambda client: client._entity_query_params(privileged=True),
    ],
)
def test_entity_query_params_need_both_flags_by_keyword(call):
    with pytest.raises(TypeError):
        call(entiqa._API("secret", "https://platform.test/api/"))


@pytest.mark.parametrize("flag, text", [(True, "true"), (False, "false"), (None, "none"), (1, "1")])
def test_privileged_query_params(flag, text):
    client = entiqa._API("secret", "https://platform.test/api/")
    assert entiqa._API._privileged_query_params(flag) == {"privileged": text}
    assert client._privileged_query_params(flag) == {"privileged": text}


PRIVILEGED_OPERATIONS = [
    (entiqa._API.get_entity, "Get the entity with given id.\n\n:param id_: entity_id\n"),
    (entiqa._API.get_root_entities, "Get the root entities.\n"),
    (entiqa._API.get_entity_parent, "Get the parent entity of the entity with given id.\n"),
    (entiqa._API.get_entity_children, "Get the child entities of the entity with given id.\n"),
    (entiqa._API.get_entity_siblings, "Get the sibling entities of the entity with given id.\n"),
    (entiqa._API.create_child_entity, " Create a child entity with given name and type from parent entity with given id."),
    (entiqa._API.get_entity_revisions, " Get all revisions of the entity with given id."),
    (entiqa._API.delete_entity, " Delete the entity with given id."),
    (entiqa._API.set_entity_params, " Create a new revision of the entity with given id, storing given params."),
    (entiqa._API.rename_entity, " Rename the entity with given id (creates a revision)."),
    (entiqa._API.get_entities_by_type, "Get all entities of the given type.\n"),
    (entiqa._API.generate_upload_url, "Generate a URL"),
    (entiqa.Entity.parent, "Get the parent of the entity.\n"),
    (entiqa.Entity.children, "Get the child entities.\n"),
    (entiqa.Entity.siblings, "Get the sibling entities.\n"),
    (entiqa.Entity.create_child, " Create a child entity with given name and type."),
    (entiqa.Entity.delete, " Delete the entity."),
    (entiqa.Entity.set_params, " Create a new revision of the entity, storing given params."),
    (entiqa.Entity.rename, " Rename the entity (creates a revision)."),
]


@pytest.mark.parametrize("operation, beginning", PRIVILEGED_OPERATIONS, ids=lambda x: getattr(x, "__qualname__", ""))
def test_privileged_operations_document_the_flag(operation, beginning):
    doc = operation.__doc__
    assert doc.startswith(beginning)
    assert doc.endswith(entiqa._PRIVILEGED_PARAM_DESCRIPTION + "\n")
    assert doc.count(":param privileged:") == 1
    parameter = inspect.signature(operation).parameters["privileged"]
    assert (parameter.kind, parameter.default) == (inspect.Parameter.KEYWORD_ONLY, False)


def test_entity_file_documentation_closes_with_its_result():
    doc = entiqa._API.get_entity_file.__doc__
    closing = (
        "\n\n:return: File object (SourceType.URL)\n:raises ValueError: if file does not have a file associated with it.\n"
    )
    assert doc.endswith(entiqa._PRIVILEGED_PARAM_DESCRIPTION + closing)
    assert inspect.signature(entiqa._API.get_entity_file).parameters["privileged"].default is False


def test_job_client_documentation():
    assert entiqa.API.__doc__.startswith(
        " Starting point of making an API call to, for example, retrieve properties of a parent or child entity."
    )
    directives = [line.split("::")[1].strip() for line in entiqa.API.__init__.__doc__.splitlines() if line]
    assert directives == [
        "get_entity",
        "get_entities_by_type",
        "get_root_entities",
        "get_entity_parent",
        "get_entity_children",
        "get_entity_siblings",
        "get_entity_revisions",
        "get_entity_file",
        "get_current_user",
        "create_child_entity",
        "delete_entity",
        "rename_entity",
        "set_entity_params",
    ]
    assert entiqa._API.__doc__ is None


def test_requests_carry_the_timeout_and_the_job_headers(api, platform, session_calls, job_headers):
    platform.route("GET", "entities/5/", json=entity_record(5))
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    platform.route("GET", "entities/5/entities/", json={"count": 0, "results": []})
    platform.route("GET", "entity_types/", json=[{"class_name": "Bridge", "id": 3}])
    platform.route("GET", "users/current/", json={"first_name": "A", "last_name": "B", "email": "e", "job_title": "t"})
    platform.route("DELETE", "entities/5/", status=204)

    api.get_entity(5).name
    api.get_entity_parent(5).name
    len(api.get_entity_children(5))
    api._request_entity_type_id("Bridge")
    api.get_current_user()
    api.delete_entity(5)

    assert [(verb, args) for verb, args, _ in session_calls] == [
        ("get", (platform.base_url + "entities/5/",)),
        ("get", (platform.base_url + "entities/5/parent/",)),
        ("get", (platform.base_url + "entities/5/entities/",)),
        ("get", (platform.base_url + "entity_types/",)),
        ("get", (platform.base_url + "users/current/",)),
        ("delete", (platform.base_url + "entities/5/",)),
    ]
    for _, _, keywords in session_calls:
        assert keywords["timeout"] == entiqa._REQUEST_TIMEOUT
        assert keywords["headers"] == job_headers
    for request in platform.requests:
        assert request.headers["Authorization"] == job_headers["Authorization"]
        assert request.headers["User-Agent"] == job_headers["User-Agent"]


def test_a_slow_platform_times_out(api, platform, monkeypatch):
    import time

    from local_platform import Reply

    def slow(request):
        time.sleep(1.0)
        return Reply(json=entity_record(5))

    platform.route("GET", "entities/5/", handler=slow)
    monkeypatch.setattr(entiqa, "_REQUEST_TIMEOUT", 0.2)
    with pytest.raises(requests.Timeout):
        api.get_entity(5).name
    assert len(platform.requests) == 1


def test_connection_errors_pass_through(platform):
    from local_platform import Platform

    with Platform() as gone:
        host = gone.base_url
    client = entiqa._API("job-token", host)
    with pytest.raises(requests.ConnectionError):
        client.get_entity(5).name
