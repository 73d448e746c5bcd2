"""A minimal app: a form of a few fields, a data view and a download button, tried on the local platform.

Run it after installing the package as the README's "Run the example app" says:

    python examples/minimal_app.py

The first half is the app as it would run on the platform. The second half plays the platform's part: it asks the
form for what the editor shows, hands the controller the params of one request, calls the view and presses the
button; the button's download goes to the temporary storage of the repository's local platform (local_platform/),
which runs on 127.0.0.1 only.
"""
import json
import sys
from pathlib import Path

from tessam import parametrization
from tessam.core import _Context
from tessam.parametrization import DownloadButton, NumberField, OptionField, Parametrization, Section, TextField
from tessam.result import DownloadResult
from tessam.views import DataGroup, DataItem, DataResult, DataView


class BeamForm(Parametrization):
    beam = Section("Beam")
    beam.name = TextField("Name", default="B1")
    beam.span = NumberField("Span", suffix="m", min=1, max=20, default=6)
    beam.load = NumberField("Line load", suffix="kN/m", default=10)
    beam.support = OptionField("Supports", ["simply supported", "fixed"], default="simply supported")
    report = DownloadButton("Download report", "download_report")


class BeamController:
    parametrization = BeamForm

    @DataView("Moments", duration_guess=1)
    def get_moments(self, params, **kwargs):
        beam = params.beam
        span, support = moments(beam.load, beam.span, beam.support)
        return DataResult(DataGroup(
            DataItem("Span moment", span, suffix="kNm", number_of_decimals=1),
            DataItem("Support moment", support, suffix="kNm", number_of_decimals=1),
            DataItem("Reaction", beam.load * beam.span / 2, suffix="kN", number_of_decimals=1),
        ))

    def download_report(self, params, **kwargs):
        beam = params.beam
        span, support = moments(beam.load, beam.span, beam.support)
        text = (f"Beam {beam.name}: {beam.span} m, {beam.support}, {beam.load} kN/m\n"
                f"span moment {span:.1f} kNm, support moment {support:.1f} kNm\n")
        return DownloadResult(text, f"{beam.name} report.txt")


def moments(load, span, support):
    """Span and support moment of a uniformly loaded single-span beam, in kNm."""
    if support == "fixed":
        return load * span ** 2 / 24, -load * span ** 2 / 12
    return load * span ** 2 / 8, 0.0


# --- The platform's part, played here

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from local_platform import Platform  # noqa: E402
from local_platform.params import param_types  # noqa: E402
from local_platform.storage import Storage  # noqa: E402


def fields(description):
    """One line per element of the editor's form description: its dotted name, type, and default or method."""
    for element in description:
        if "content" in element:
            yield from fields(element["content"])
        elif "method" in element:
            yield f"{element['name']}: {element['type']}, calls {element['method']}"
        else:
            yield f"{element['name']}: {element['type']}, default {element['default']!r}"


def main():
    description = BeamForm()._generate_entity_type()
    print("=== Form for the editor")
    print("\n".join(fields(description)))

    # The params of one request as the platform stores them (nested by the fields' dotted names), then as the
    # controller gets them: a Munch, read as params.beam.span or params["beam"]["span"], in which the element
    # types of the form's fields turn stored dates, entities, files and places back into objects.
    stored = {"beam": {"name": "B1", "span": 7.5, "load": 12.0, "support": "fixed"}}
    params = parametrization._deserialize_params(param_types(description), stored)
    print("=== Params")
    print(json.dumps(stored))
    print(f"{type(params).__name__}: params.beam.span = {params.beam.span}")

    with Platform() as platform:
        storage = Storage(platform)
        _Context.job_token, _Context.api_endpoint = "minimal-job", platform.base_url
        controller = BeamController()

        # A view is called on the class with the controller object first, as the platform calls it.
        view = BeamController.get_moments
        result = view(controller, params=params, entity_id=1, entity_name="Beam B1")
        print("=== View definition of get_moments")
        print(json.dumps(view.__self__._serialize()))
        print("=== View result of get_moments")
        data = result._serialize()["data"]
        print("\n".join(f"{item['label']}: {item['display_value']} {item['suffix']}" for item in data))

        # A button's method is an ordinary method; its result goes to the platform as its _serialize() gives it.
        answer = controller.download_report(params)._serialize()
        print("=== Answer of the 'Download report' button")
        print(json.dumps(answer))
        download = next(upload for upload in storage.uploads if upload.download_url == answer["url"])
        print(f"=== Download {download.file_name}")
        print(Storage.fetch(answer["url"]).decode(), end="")


if __name__ == "__main__":
    main()
