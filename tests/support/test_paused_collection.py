"""Walks that build large new trees hold the collector's own collections back: an app's code run from inside such
a walk finds the collector as the app left it, and what that code switches stays so after the walk."""
import gc
import io

import pytest

from tessam import geo
from tessam.core import Color
from tessam import parametrization as p
from tessam.external.framix import framix as f
from tessam.external.framix import object as o
from tessam.external.sedvora import OutputFileParser
from tessam.geometry import Point, Polyline
from tessam.views import DataGroup, DataItem


def data_group(hook):
    class AppItem(DataItem):
        def _serialize(self):
            hook()
            return super()._serialize()

    return DataGroup(DataItem("a", 1, DataGroup(AppItem("b", 2))))._serialize


def data_item(hook):
    class AppGroup(DataGroup):
        def _serialize(self):
            hook()
            return super()._serialize()

    return DataItem("a", 1, AppGroup(DataItem("b", 2)))._serialize


def model(hook):
    class AppNode(o.Node):
        def _serialize(self):
            hook()
            return super()._serialize()

    m = f.Model()
    m._nodes.append(AppNode(1, "K1", 0, 0, 0))
    return m._serialize


def params(hook):
    class Copied:
        def __deepcopy__(self, memo):
            hook()
            return self

    return lambda: p._deserialize_params({}, {"rows": [{"a": 1}], "own": Copied()})


def parse_verticals(hook):
    class AppParser(OutputFileParser):
        @classmethod
        def _parse_vertical(cls, vertical):
            hook()
            return super()._parse_vertical(vertical)

    return lambda: AppParser._parse_verticals("[Results]\n[Vertical]\nnothing\n[End of Vertical]\n")


def table_element(hook):
    class AppStream(io.BytesIO):
        def read(self, size=-1):
            hook()
            return super().read(size)

    data = b'<project><table name="T"><row><p0 v="1"/></row></table></project>'
    return lambda: f.OutputFileParser._get_table_element(AppStream(data), "T")


def line(*points):
    return Polyline([Point(*point) for point in points])


def split_layout(hook):
    class AppLayer(geo.SoilLayer2D):
        def __init__(self, *args, **kwargs):
            hook()
            super().__init__(*args, **kwargs)

    layout = geo.SoilLayout2D([geo.SoilLayer2D(geo.Soil("clay", Color(0, 128, 0)), line((0, 5), (10, 5)),
                                               line((0, 0), (10, 0)))])

    def split():
        with pytest.MonkeyPatch.context() as patch:
            patch.setattr(geo, "SoilLayer2D", AppLayer)
            return layout.split(line((-1, 2), (11, 2)))

    return split


WALKS = pytest.mark.parametrize("walk", [data_group, data_item, model, params, parse_verticals, split_layout,
                                         table_element],
                                ids=["DataGroup._serialize", "DataItem._serialize", "Model._serialize",
                                     "_deserialize_params", "OutputFileParser._parse_verticals",
                                     "SoilLayout2D.split", "OutputFileParser._get_table_element"])


@pytest.fixture
def collector():
    """The collector's state put back as it was after each test."""
    enabled, thresholds = gc.isenabled(), gc.get_threshold()
    yield
    (gc.enable if enabled else gc.disable)()
    gc.set_threshold(*thresholds)


@WALKS
@pytest.mark.parametrize("before, switch, after", [
    (True, gc.disable, False),
    (False, gc.enable, True),
    (True, lambda: (gc.disable(), gc.enable()), True),
    (False, lambda: None, False),
], ids=["switched off", "switched on", "off and on again", "left off"])
def test_the_collector_is_left_as_the_apps_code_inside_the_walk_left_it(collector, walk, before, switch, after):
    (gc.enable if before else gc.disable)()
    seen = []
    walk(lambda: (seen.append(gc.isenabled()), switch()))()
    # Inside the walk, as the app had it: first as before, then as its own code left it.
    assert seen == [before] + [after] * (len(seen) - 1)
    assert gc.isenabled() is after


@WALKS
def test_thresholds_the_apps_code_sets_inside_the_walk_are_kept(collector, walk):
    gc.enable()
    walk(lambda: gc.set_threshold(500, 7, 3))()
    assert gc.get_threshold() == (500, 7, 3) and gc.isenabled()


@WALKS
def test_the_collector_collects_again_after_the_walk(collector, walk):
    gc.enable()
    thresholds = gc.get_threshold()
    walk(lambda: None)()
    assert gc.get_threshold() == thresholds and gc.isenabled()


def test_no_collection_starts_while_a_walk_builds_its_tree(collector):
    gc.enable()
    group = DataGroup(*[DataItem(f"g{i}", i, DataGroup(*[DataItem(f"i{j}", j) for j in range(100)]))
                        for i in range(20)])
    starts = []
    gc.callbacks.append(lambda phase, info: starts.append(phase) if phase == "start" else None)
    try:
        serialized = group._serialize()
        during = len(starts)
        [[] for _ in range(2 * gc.get_threshold()[0])]
    finally:
        gc.callbacks.pop()
    assert len(serialized) == 20 and during == 0 and len(starts) > 0


def test_no_collection_starts_while_elements_are_made(collector):
    gc.enable()
    rows = "".join(f'<row><p0 v="{i}"/><p1 v="x"/></row>' for i in range(2_000))
    data = f'<project><table name="T">{rows}</table></project>'.encode()
    starts = []
    gc.callbacks.append(lambda phase, info: starts.append(phase) if phase == "start" else None)
    try:
        element = f.OutputFileParser._get_table_element(io.BytesIO(data), "T")
        during = len(starts)
        [[] for _ in range(2 * gc.get_threshold()[0])]
    finally:
        gc.callbacks.pop()
    assert len(element) == 2_000 and during == 0 and len(starts) > 0
