import pathlib
import warnings

import matplotlib
import pytest

matplotlib.use("Agg")

from local_platform.cpt_services import CPTServices  # noqa: E402

GEF_PATH = pathlib.Path(__file__).resolve().parents[2] / "examples" / "cpt.gef"


@pytest.fixture
def cpt_services(platform):
    services = CPTServices(platform)
    yield services
    assert platform.errors == []


@pytest.fixture
def gef_text():
    return GEF_PATH.read_text(encoding="ISO-8859-1")


@pytest.fixture
def plots():
    """pyplot with no figure open before the test; figures the test leaves open are closed after it, and the
    settings the report page changes for the whole process are put back."""
    import matplotlib.pyplot as plt
    plt.close("all")
    saved = matplotlib.rcParams.copy()
    yield plt
    plt.close("all")
    with warnings.catch_warnings():  # some saved settings are deprecated ones that warn when set
        warnings.simplefilter("ignore")
        matplotlib.rcParams.update(saved)
