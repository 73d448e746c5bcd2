import pathlib

import matplotlib
import pytest

matplotlib.use("Agg")

from tests.platform.cpt_services import CPTServices  # noqa: E402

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
    """pyplot with no figure open before the test; figures the test leaves open are closed after it."""
    import matplotlib.pyplot as plt
    plt.close("all")
    yield plt
    plt.close("all")
