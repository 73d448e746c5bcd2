import pytest

from tessam.external.framix import object as fo


class Referenced:
    """A stand-in for any referenced object: only its id is read."""

    def __init__(self, object_id):
        self.object_id = object_id


@pytest.fixture
def material():
    return fo.Material(7, "C30/37")


@pytest.fixture
def nodes():
    return [fo.Node(i, f"K{i}", i, 0, 0) for i in range(1, 5)]


@pytest.fixture
def section(material):
    return fo.RectangularCrossSection(3, "R", material, 0.2, 0.4)
