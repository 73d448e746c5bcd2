import inspect
import io
import os
import subprocess
import sys
import textwrap
import typing
import zipfile

import munch
import pytest

from tessam import core, entiqa, parametrization, result, views

def run_python(code, path=()):
    # The given folders first, then those the suite's build came from (a CI leg's target folder).
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([*path, *filter(None, [os.environ.get("PYTHONPATH")])]))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env,
                          timeout=120)


def test_module_binds_its_names_in_order():
    names = [name for name in vars(result) if not name.startswith("__")]
    assert names == ["re", "warnings", "BytesIO", "Dict", "Any", "List", "Optional", "Union", "zipfile", "API",
                     "_SerializableObject", "File", "_serialize_params", "SVGResult", "PNGResult", "JPGResult",
                     "ImageResult", "Munch", "SetParamsResult", "SetParametersResult", "DownloadResult",
                     "OptimizationResultElement", "OptimisationResultElement", "OptimizationResult",
                     "OptimisationResult", "TessamResult", "_create_safe_file_name"]


@pytest.mark.parametrize("name, value", [
    ("re", __import__("re")), ("zipfile", zipfile), ("BytesIO", io.BytesIO), ("Union", typing.Union),
    ("API", entiqa.API), ("_SerializableObject", core._SerializableObject), ("File", core.File),
    ("_serialize_params", parametrization._serialize_params), ("ImageResult", views.ImageResult),
    ("SVGResult", views.SVGResult), ("Munch", munch.Munch),
])
def test_imported_names_are_the_objects_of_their_modules(name, value):
    assert getattr(result, name) is value


@pytest.mark.parametrize("older, current", [
    ("SetParametersResult", "SetParamsResult"),
    ("OptimisationResultElement", "OptimizationResultElement"),
    ("OptimisationResult", "OptimizationResult"),
])
def test_older_names_are_the_classes_themselves(older, current):
    assert getattr(result, older) is getattr(result, current)


@pytest.mark.parametrize("name, bases, documented", [
    ("SetParamsResult", (core._SerializableObject,), True),
    ("DownloadResult", (core._SerializableObject,), True),
    ("OptimizationResultElement", (object,), False),
    ("OptimizationResult", (core._SerializableObject,), False),
    ("TessamResult", (core._SerializableObject,), True),
])
def test_classes_and_their_bases(name, bases, documented):
    cls = getattr(result, name)
    assert cls.__bases__ == bases and type(cls) is type
    assert (cls.__module__, cls.__qualname__) == ("tessam.result", name)
    assert (cls.__doc__ is not None) == documented


@pytest.mark.parametrize("callable_, text", [
    (result.SetParamsResult, "(params: Union[dict, munch.Munch])"),
    (result.SetParamsResult.get, "(self, key: str) -> Any"),
    (result.DownloadResult, "(file_content: Union[str, bytes, tessam.core.File, _io.BytesIO] = None, "
                            "file_name: str = None, encoding: str = 'utf-8', *, "
                            "zipped_files: Dict[str, Union[tessam.core.File, _io.BytesIO]] = None)"),
    (result.OptimizationResultElement, "(params: Union[dict, munch.Munch], analysis_result: dict = None)"),
    (result.OptimizationResultElement._serialize, "(self, output_headers: Optional[dict]) -> dict"),
    (result.TessamResult, "(optimisation_result: tessam.result.OptimizationResult = None, "
                          "set_parameters_result: tessam.result.SetParamsResult = None, "
                          "download_result: tessam.result.DownloadResult = None, *, "
                          "optimization_result: tessam.result.OptimizationResult = None, "
                          "set_params_result: tessam.result.SetParamsResult = None)"),
    (result._create_safe_file_name, "(file_name: str) -> str"),
])
def test_signatures(callable_, text):
    assert str(inspect.signature(callable_)) == text


def test_results_are_made_without_the_base_initialiser(monkeypatch):
    def refuse(self, *args, **kwargs):
        raise AssertionError("the base initialiser is not called")

    monkeypatch.setattr(core._SerializableObject, "__init__", refuse, raising=False)
    result.SetParamsResult({})
    result.DownloadResult("x", "x.txt")
    result.OptimizationResult([])
    result.TessamResult()


def test_warnings_of_munch_while_it_loads_are_not_shown(tmp_path):
    # A munch that warns whenever its names are fetched, as a module does that warns while it loads.
    (tmp_path / "munch.py").write_text(textwrap.dedent("""
        import warnings

        class _Munch(dict):
            pass

        _NAMES = {"Munch": _Munch, "munchify": _Munch, "unmunchify": dict}

        def __getattr__(name):
            if name not in _NAMES:
                raise AttributeError(name)
            warnings.warn("munch is loading", DeprecationWarning)
            return _NAMES[name]
    """))
    run = run_python("""
        import warnings
        warnings.simplefilter("error")
        import tessam.entiqa, tessam.parametrization, tessam.views  # each quiets munch on its own
        before = list(warnings.filters)
        import tessam.result
        assert tessam.result.Munch.__module__ == "munch"
        assert warnings.filters == before, "the warning filters are restored"
        print("loaded")
    """, path=[str(tmp_path)])
    assert (run.returncode, run.stdout.strip()) == (0, "loaded"), run.stderr


def test_a_failed_import_fails_the_whole_module():
    run = run_python("""
        import sys
        sys.modules["tessam.views"] = None
        try:
            import tessam.result
        except ImportError as error:
            print(isinstance(error, ImportError), "tessam.result" in sys.modules)
    """)
    assert (run.returncode, run.stdout.strip()) == (0, "True False"), run.stderr
