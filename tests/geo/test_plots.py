import io

import numpy as np
import pytest
from matplotlib.colors import to_hex
from munch import Munch

from tessam import geo
from tessam.core import Color, File
from tessam.geo import GEFData, Soil, SoilLayer, SoilLayout, TableMethod, _QualificationTablePlot

HEADERS = {"name": "CPT-1", "ground_level_wrt_reference": 1250, "max_measurement_depth_wrt_reference": -18730,
           "height_system": "NAP"}


def gef_data(headers=HEADERS, **columns):
    data = {"elevation": [1000, -5000, -18000], "qc": [1.0, 12.0, 8.0], "Rf": [0.05, 0.01, 0.02], **columns}
    return GEFData({"headers": dict(headers), "measurement_data": data})


@pytest.fixture
def axes(plots):
    return plots.figure().add_subplot()


@pytest.fixture
def pages(plots, monkeypatch):
    """The figures that the module's functions close, with what they showed just before closing."""
    closed = []
    real = plots.close

    def close(figure=None):
        closed.append(figure if figure is not None else plots.gcf())
        real(figure) if figure is not None else real()

    monkeypatch.setattr(plots, "close", close)
    return closed


# --- Cone and friction plots


def test_cone_plot_without_pore_pressure(axes):
    gef_data().get_cone_visualization(axes)
    assert len(axes.figure.axes) == 1
    line, = axes.get_lines()
    assert list(line.get_xdata()) == [1.0, 12.0, 8.0] and list(line.get_ydata()) == [1.0, -5.0, -18.0]
    assert line.get_color() == "#005DAB"
    assert axes.get_xlim() == (0, 30) and list(axes.get_xticks()) == [0, 5, 10, 15, 20, 25]
    # Ground 1.25 m gives 1.5 m at the top; the ticks from -19 widen the view below -18.73.
    assert list(axes.get_yticks()) == list(range(-19, 2)) and axes.get_ylim() == (-19, 1.5)
    assert axes.get_xlabel() == "Qc [MPa] (Conusweerstand)" and axes.get_ylabel() == "Diepte [m] tov NAP"
    assert to_hex(axes.spines["bottom"].get_edgecolor()) == "#005dab"
    assert to_hex(axes.xaxis.label.get_color()) == "#005dab" and axes.spines["right"].get_linewidth() == 2.5


def test_cone_plot_with_pore_pressure_makes_one_twin(axes):
    gef_data(u2=[0.0, 0.1, 0.2]).get_cone_visualization(axes)
    main, twin = axes.figure.axes
    assert twin.get_xlim() == pytest.approx((0, 0.3)) and np.allclose(twin.get_xticks(), np.arange(0, 0.31, 0.05))
    assert len(twin.get_xticks()) == 7 and twin.get_ylim() == main.get_ylim()
    assert twin.get_lines()[0].get_color() == "#008017" and twin.get_xlabel() == "u2 [MPa] (Waterspanning)"
    assert to_hex(twin.spines["top"].get_edgecolor()) == "#008017"


def test_friction_plot(axes):
    gef_data().get_resistance_visualization(axes)
    line, = axes.get_lines()
    assert np.allclose(line.get_xdata(), [5, 1, 2]) and line.get_color() == "#DE1D1F"
    assert axes.get_xlim() == (10, 0) and list(axes.get_xticks()) == [0, 5, 10]
    assert axes.get_xlabel() == "Rf [%] \n (Wrijvingsgetal)" and axes.get_ylabel() == ""
    assert not any(label.get_visible() for label in axes.get_yticklabels())
    assert list(axes.get_yticks()) == list(range(-19, 2))


@pytest.mark.parametrize("missing, failing", [
    ("height_system", ["get_cone_visualization"]),
    ("ground_level_wrt_reference", ["get_cone_visualization", "get_resistance_visualization"]),
    ("max_measurement_depth_wrt_reference", ["get_cone_visualization", "get_resistance_visualization", "labels"]),
])
def test_plots_need_their_header_fields(axes, missing, failing):
    data = gef_data({k: v for k, v in HEADERS.items() if k != missing})
    for method in ("get_cone_visualization", "get_resistance_visualization", "labels"):
        call = (lambda: data.get_plotted_denotation_large_qc_values(axes, 30)) if method == "labels" else \
            (lambda: getattr(data, method)(axes))
        if method in failing:
            with pytest.raises(ValueError, match=f"^GEFData object misses `{missing}` header field$"):
                call()
        else:
            call()


def test_large_cone_resistances_are_labelled_per_run(axes):
    # Rows 2 cm apart stay in one run; 5 cm apart start a new run; the deepest level and qc 30 are never labelled.
    elevation = [0, -20, -40, -60, -110, -130, -150, -500]
    qc = [31.0, 35.24, 33.0, 5.0, 40.0, 39.0, 30.0, 50.0]
    data = gef_data(dict(HEADERS, max_measurement_depth_wrt_reference=-500), elevation=elevation, qc=qc,
                    Rf=[0.01] * 8)
    data.get_plotted_denotation_large_qc_values(axes, x_loc_text=30)
    texts = [(t.get_text(), t.get_position(), t.get_horizontalalignment(), t.get_verticalalignment())
             for t in axes.texts]
    assert texts == [("35.2", (30.0, pytest.approx(-0.02)), "left", "center"),
                     ("40.0", (30.0, pytest.approx(-0.12)), "left", "center")]
    data.get_plotted_denotation_large_qc_values(axes, 99)
    assert axes.texts[-1].get_position()[0] == 99.0
    calm = gef_data()
    calm.get_plotted_denotation_large_qc_values(axes, 30)
    assert len(axes.texts) == 4
    with pytest.raises(TypeError):
        calm.get_plotted_denotation_large_qc_values(axes, "30")


# --- Soil layout bar plot


def bar_layout(*levels):
    soils = [Soil("clay", Color(0, 128, 0)), Soil("sand", Color(255, 255, 0))]
    return SoilLayout([SoilLayer(soils[i % 2], top, bottom) for i, (top, bottom) in enumerate(levels)])


def test_bar_plot_draws_one_bar_per_layer(axes):
    bar_layout((0, -3000), (-3000, -9000)).get_visualization(axes)
    bars = axes.patches
    assert [(bar.get_x(), bar.get_width(), bar.get_y(), bar.get_height()) for bar in bars] == [
        (0, 1, -3, 3), (0, 1, -9, 6)]
    assert [to_hex(bar.get_facecolor()) for bar in bars] == ["#008000", "#ffff00"]
    assert [bar.get_label() for bar in axes.containers] == ["clay", "sand"] and bars[0].get_edgecolor()[3] == 0
    assert axes.get_ylim() == (-9, 0.25) and list(axes.get_yticks()) == list(range(-9, 1))
    assert axes.get_xlim() == (0, 1) and list(axes.get_xticks()) == [0, 1] and axes.get_xlabel() == "Soil Layout"
    assert axes.yaxis.get_ticks_position() == "right"


@pytest.mark.parametrize("levels, low, ticks", [
    (((1200, -20500),), -20.5, list(range(-20, 2))),   # -20.5 rounds to -20; 2.45 rounds to 2, excluded
    (((-3000, 0), (0, -1000)), -1.0, list(range(-1, -1))),  # top read from the first layer as it stands
])
def test_bar_plot_limits_come_from_the_first_and_last_layer(axes, levels, low, ticks):
    bar_layout(*levels).get_visualization(axes)
    assert axes.get_ylim()[0] == low
    if ticks:
        assert list(axes.get_yticks()) == ticks


def test_bar_plot_of_an_empty_layout(axes):
    with pytest.raises(IndexError):
        SoilLayout([]).get_visualization(axes)
    assert len(axes.patches) == 0


# --- CPT report page


def report_layouts():
    original = SoilLayout([SoilLayer(Soil("clay", Color(0, 128, 0)), 1250, -5000),
                           SoilLayer(Soil("Sand", Color(255, 255, 0)), -5000, -20300),
                           SoilLayer(Soil("clay", Color(0, 128, 0)), -20300, -20300)])
    user = SoilLayout([SoilLayer(Soil("Peat", Color(166, 42, 42)), 1200, -20300)])
    return original, user


def test_report_page(plots, pages):
    original, user = report_layouts()
    svg = geo.gef_visualization(gef_data(dict(HEADERS, max_measurement_depth_wrt_reference=-20300),
                                         u2=[0, 0.1, 0.2]), original, user)
    assert svg.startswith("<?xml") and "</svg>" in svg and plots.get_fignums() == []
    page, = pages
    assert tuple(page.get_size_inches()) == (8.27, 11.69)
    cone, friction, twin, classified, users = page.axes
    for column, rect in ((cone, (0.1, 0.1, 0.4, 0.9)), (friction, (0.5, 0.1, 0.2, 0.9)),
                         (classified, (0.7, 0.1, 0.1, 0.9)), (users, (0.9, 0.1, 0.1, 0.9))):
        assert np.allclose(column.get_position().bounds, rect)
        # Ground 1.25 m + 0.25: the top is 1.5; -20.3 from the layouts and the CPT; ticks -20 ... 1.
        assert column.get_ylim() == pytest.approx((-20.3, 1.5)) and list(column.get_yticks()) == list(range(-20, 2))
    assert classified.get_xlabel() == "Originele \n bodemopbouw" and users.get_xlabel() == "Geinterpreteerde \n bodemopbouw"
    assert not any(label.get_visible() for label in users.get_yticklabels())
    legend = users.get_legend()
    assert [text.get_text() for text in legend.get_texts()] == ["Peat", "Sand", "clay"]
    # The whitegrid style sheet and the font size stay in force for what the process draws next.
    assert plots.rcParams["font.size"] == 11 and plots.rcParams["axes.grid"] is True
    assert plots.rcParams["axes.facecolor"] == "white"


def test_report_page_as_a_file(pages):
    original, user = report_layouts()
    page = geo.gef_visualization(gef_data(), original, user, as_file=1)
    assert isinstance(page, File) and page.getvalue().startswith("<?xml")


def test_a_failing_report_page_is_closed(plots):
    original, user = report_layouts()
    with pytest.raises(ValueError, match="height_system"):
        geo.gef_visualization(gef_data({k: v for k, v in HEADERS.items() if k != "height_system"}), original, user)
    assert plots.get_fignums() == []


# --- Qualification table plot

WORKED = [
    {"name": "one", "color": "166,42,42", "qc_min": 0, "qc_max": None, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 8, "rf_max": None},
    {"name": "two", "color": "0, 128, 0", "qc_min": None, "qc_max": 2, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 1, "rf_max": 8},
    {"name": "three", "color": "255,255,0", "qc_min": 2, "qc_max": None, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 1, "rf_max": 8},
    {"name": "four", "color": "0,0,255", "qc_min": None, "qc_max": None, "qc_norm_min": 22, "qc_norm_max": None,
     "rf_min": 0, "rf_max": 1},
    {"name": "five", "color": "0,0,0", "qc_min": None, "qc_max": None, "qc_norm_min": None, "qc_norm_max": 22,
     "rf_min": 0, "rf_max": 1},
]


def test_ranges_ticks_and_row_ranges_of_the_worked_table():
    plot = _QualificationTablePlot("plot", WORKED)
    assert plot._get_values_column_parameter("rf", "min") == [8, 1, 1, 0, 0]
    assert [plot._get_bounds_for_parameter(q) for q in ("qc", "qc_norm", "rf")] == [(0, 4), (0, 44), (0, 16)]
    assert plot._get_ticks_and_labels("qc", 0, 4) == ([0, 2, 4.0], [0, 2, "\u221e"])
    assert plot._get_ticks_and_labels("qc_norm", 0, 44) == ([0.0, 22, 44.0], ["0", 22, "\u221e"])
    assert plot._get_ticks_and_labels("rf", 0, 16) == ([8, 1, 0, 16.0], [8, 1, 0, "\u221e"])
    row = _QualificationTablePlot._get_plot_values_parameter_in_row
    assert [row(WORKED[0], "qc", 0, 4), row(WORKED[0], "rf", 0, 16), row(WORKED[1], "qc", 0, 4),
            row(WORKED[3], "qc_norm", 0, 44), row(WORKED[4], "qc_norm", 0, 44), row(WORKED[3], "qc", 0, 4)] == [
        (0, 4.0), (8, 16.0), (0.0, 2), (22, 44.0), (0.0, 22), (0.0, 0.0)]


def bounds_table(**columns):
    rows = []
    for i in range(max(len(v) for v in columns.values())):
        row = {f"{q}_{end}": None for q in ("qc", "qc_norm", "rf") for end in ("min", "max")}
        row.update({key: values[i] for key, values in columns.items()})
        rows.append(row)
    return rows


@pytest.mark.parametrize("columns, quantity, expected, ticks", [
    ({"qc_max": [5, None, None], "qc_min": [None, 1, 3]}, "qc", (0, 10),
     ([0.0, 1, 3, 5, 10.0], ["0", 1, 3, 5, "\u221e"])),
    ({"qc_min": [1, 2]}, "qc", (1, 999), ([1, 2, 999.0], [1, 2, "\u221e"])),
    ({"qc_min": [1, 3], "qc_max": [10, 4]}, "qc", (1, 10), ([1, 3, 10, 4], [1, 3, 10, 4])),
    ({"rf_min": [1, 1.0], "rf_max": [2, 2]}, "rf", (1, 2), ([1, 2], [1, 2])),
])
def test_ranges_and_ticks(columns, quantity, expected, ticks):
    plot = _QualificationTablePlot("plot", bounds_table(**columns))
    assert plot._get_bounds_for_parameter(quantity) == expected
    assert plot._get_ticks_and_labels(quantity, *expected) == ticks


def test_range_faults():
    plot = _QualificationTablePlot("plot", bounds_table(qc_min=[1]))
    assert plot._get_bounds_for_parameter("qc_norm") == (None, None)
    with pytest.raises(ValueError, match="^Provide at least one upper- or lowerbound for parameter rf$"):
        plot._get_bounds_for_parameter("rf")
    with pytest.raises(TypeError):
        plot._get_ticks_and_labels("qc", None, None)
    with pytest.raises(TypeError):
        _QualificationTablePlot("plot", bounds_table(qc_min=[1, ""]))._get_bounds_for_parameter("qc")
    with pytest.raises(KeyError, match="qc_min"):
        _QualificationTablePlot("plot", [{}])._get_bounds_for_parameter("qc")
    with pytest.raises(TypeError, match=r"^Argument 'material_entry' has incorrect type \(expected dict, got Munch\)$"):
        _QualificationTablePlot._get_plot_values_parameter_in_row(Munch(WORKED[0]), "qc", 0, 4)
    with pytest.raises(TypeError, match=r"^Argument 'parameter' has incorrect type \(expected str, got int\)$"):
        plot._get_bounds_for_parameter(1)


@pytest.mark.parametrize("fileformat, stream, head", [
    ("pdf", io.BytesIO, b"%PDF"), ("png", io.BytesIO, b"\x89PNG"), ("svg", io.StringIO, "<?xml"),
])
def test_qualification_plot_documents(plots, fileformat, stream, head):
    document = TableMethod(WORKED, 0).get_qualification_table_plot(fileformat)
    assert type(document) is stream and document.read() == head[:0] and document.getvalue().startswith(head)
    assert plots.get_fignums() == []


def test_qualification_plot_body_is_pdf_bytes(plots):
    body = _QualificationTablePlot("plot", WORKED).body
    assert type(body) is bytes and body.startswith(b"%PDF") and plots.get_fignums() == []


@pytest.mark.parametrize("fileformat, message", [
    ("PDF", "^Unknown fileformat specified for qualification table plot: PDF. Choose either pdf/png/svg$"),
    (None, "^Unknown fileformat specified for qualification table plot: None. Choose either pdf/png/svg$"),
    (1, r"^Argument 'fileformat' has incorrect type \(expected str, got int\)$"),
])
def test_qualification_plot_refuses_other_formats(fileformat, message):
    with pytest.raises(TypeError, match=message):
        TableMethod(WORKED, 0).get_qualification_table_plot(fileformat)


def test_qualification_plot_refuses_a_tuple_table():
    with pytest.raises(TypeError, match=r"^Argument 'qualification_table' has incorrect type \(expected list, got "
                                        r"tuple\)$"):
        TableMethod(tuple(WORKED), 0).get_qualification_table_plot("svg")


def test_qualification_plot_layout_and_rows(pages):
    TableMethod(WORKED, 0).get_qualification_table_plot("svg")
    figure, = pages
    assert tuple(figure.get_size_inches()) == (11.7, 8.3)
    normalised, qc = figure.axes
    assert np.allclose(normalised.get_position().bounds, (0.1, 0.55, 0.55, 0.4))
    assert np.allclose(qc.get_position().bounds, (0.1, 0.075, 0.55, 0.4))
    assert (qc.get_xlim(), qc.get_ylim(), normalised.get_ylim()) == ((0, 16), (0, 4), (0, 44))
    assert [t.get_text() for t in qc.get_yticklabels()] == ["0", "2", "\u221e"]
    assert (qc.get_xlabel(), qc.get_ylabel(), normalised.get_ylabel()) == ("Rf [%]", "Qc [MPa]", "Qc genormeerd [MPa]")
    # Rows one to three stand in the qc axes, four and five in the normalised one; z-order n - i.
    assert [(p.get_label(), p.get_zorder()) for p in qc.patches] == [("1: one", 4), ("2: two", 3), ("3: three", 2)]
    assert [(t.get_text(), t.get_zorder()) for t in qc.texts] == [("1", 4), ("2", 3), ("3", 2)]
    first = qc.patches[0]
    assert (first.get_x(), first.get_y(), first.get_width(), first.get_height()) == (8, 0, 8.0, 4.0)
    assert np.allclose(first.get_facecolor(), (166 / 255, 42 / 255, 42 / 255, 0.8))
    legend, = figure.legends
    assert [t.get_text() for t in legend.get_texts()] == ["4: four", "5: five", "1: one", "2: two", "3: three"]


def test_single_layout_without_normalised_bounds(pages):
    rows = [dict(row, qc_norm_min=None, qc_norm_max=None) for row in WORKED[:3]]
    TableMethod(rows, 0).get_qualification_table_plot("png")
    figure, = pages
    only, = figure.axes
    assert np.allclose(only.get_position().bounds, (0.1, 0.1, 0.65, 0.8))


def test_a_failing_qualification_plot_is_closed(plots):
    own = plots.figure()  # the app's figure stays open
    rows = [dict(WORKED[0], color="not a colour")]
    with pytest.raises(ValueError):
        TableMethod(rows, 0).get_qualification_table_plot("svg")
    with pytest.raises(ValueError, match="rf"):
        TableMethod([dict(WORKED[0], rf_min=None)], 0).get_qualification_table_plot("svg")
    assert plots.get_fignums() == [own.number]
