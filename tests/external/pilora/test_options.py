"""Calculation options of both model kinds and the metadata of the input file."""
import datetime
import re

import pytest

from tessam.errors import ModelError
from tessam.external import pilora as p

from .conftest import bearing_options, tension_options

T = p.CalculationType


def test_bearing_options_with_nothing_set_write_the_program_defaults():
    options = bearing_options()
    document = options._serialize()
    assert list(document) == [
        "main_calculation_type", "calculation_type", "rigid", "unit_weight_water", "surcharge",
        "max_allowed_settlement_str_geo", "max_allowed_relative_rotation_str_geo", "max_allowed_settlement_sls",
        "max_allowed_relative_rotation_sls", "xi3", "xi4", "gamma_b", "gamma_s", "gamma_fnk", "gamma_m_var_qc",
        "gamma_st", "gamma_gamma", "area", "e_ea_gem", "write_intermediate_results", "use_pile_group",
        "overrule_excavation", "suppress_qciii_reduction", "use_almere_rules", "use_extra_almere_rules",
        "use_compaction", "overrule_excess_pore_pressure", "trajectory_begin_end_interval", "net_bearing_capacity",
        "cpt_test_level"]
    assert document["main_calculation_type"] == 0 and document["calculation_type"] == 3
    assert [document[k] for k in ("unit_weight_water", "surcharge")] == [9.81, 0.0]
    limits = [document[k] for k in list(document)[5:9]]
    assert limits == [150, 100, 150, 300] and all(type(v) is int for v in limits)
    assert document["use_pile_group"] is True and document["overrule_excess_pore_pressure"] is True
    assert document["net_bearing_capacity"] == 0 and type(document["net_bearing_capacity"]) is int
    assert [k for k, v in document.items() if v is None] == [
        "xi3", "xi4", "gamma_b", "gamma_s", "gamma_fnk", "gamma_m_var_qc", "gamma_st", "gamma_gamma", "area",
        "e_ea_gem", "trajectory_begin_end_interval", "cpt_test_level"]
    assert options.calculation_type is T.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL
    assert options._main_calculation_type is p._MainCalculationType.PRELIMINARY_DESIGN


def test_positional_limits_are_the_settlements_first():
    document = p.BearingPilesCalculationOptions(T.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, True, 200, 120)._serialize()
    assert document["max_allowed_settlement_str_geo"] == 200 and document["max_allowed_settlement_sls"] == 120
    assert document["max_allowed_relative_rotation_str_geo"] == 100
    assert bearing_options(max_allowed_settlement_sls=None)._serialize()["max_allowed_settlement_sls"] == 150


def test_tension_options_convert_their_two_floats_and_keep_the_base_defaults():
    options = p.TensionPilesCalculationOptions(T.INDICATION_BEARING_CAPACITY, False, 10,
                                               trajectory_begin_end_interval=[-5.0, -20.0, 0.5])
    assert options._unit_weight_water == 10.0 and type(options._unit_weight_water) is float
    document = options._serialize()
    assert document["surcharge"] == 0.0 and document["trajectory_begin_end_interval"] == [-5.0, -20.0, 0.5]
    assert document["use_pile_group"] is True and document["cpt_test_level"] is None
    assert document["max_allowed_relative_rotation_sls"] == 300


@pytest.mark.parametrize(
    "calculation_type, options, message",
    [(T.DESIGN_CALCULATION, {},
      "'trajectory_begin_end_interval' must be set for calculation type CalculationType.DESIGN_CALCULATION"),
     (T.DESIGN_CALCULATION, {"trajectory_begin_end_interval": (0, -10, 1)},
      "'cpt_test_level' must be set for calculation type CalculationType.DESIGN_CALCULATION"),
     (T.COMPLETE_CALCULATION, {},
      "'cpt_test_level' must be set for calculation type CalculationType.COMPLETE_CALCULATION"),
     (T.PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY, {"trajectory_begin_end_interval": (0, -10, 1)},
      "'net_bearing_capacity' must be set for calculation type CalculationType.PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY"),
     (T.INDICATION_BEARING_CAPACITY, {"trajectory_begin_end_interval": (0, -151, 1)},
      "The number of iterations to be performed with the given trajectory is too large (max. 151). "
      "Please increase the interval"),
     (T.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, {"trajectory_begin_end_interval": (-151, 0, 1)},
      "The number of iterations to be performed with the given trajectory is too large (max. 151). "
      "Please increase the interval"),
     # A trajectory goes forward by a positive interval: zero would divide by zero, a negative one would count
     # a negative number of steps and pass any length.
     (T.INDICATION_BEARING_CAPACITY, {"trajectory_begin_end_interval": (0, -10, 0)},
      "'trajectory_begin_end_interval' must have an interval greater than 0 (currently 0)"),
     (T.INDICATION_BEARING_CAPACITY, {"trajectory_begin_end_interval": (0.0, -1000.0, -0.5)},
      "'trajectory_begin_end_interval' must have an interval greater than 0 (currently -0.5)")],
)
def test_what_each_calculation_type_needs(calculation_type, options, message):
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        bearing_options(calculation_type, **options)


@pytest.mark.parametrize(
    "calculation_type, options, main",
    [(T.COMPLETE_CALCULATION, {"cpt_test_level": -1.0}, "VERIFICATION"),
     (T.DESIGN_CALCULATION, {"cpt_test_level": -1.0, "trajectory_begin_end_interval": (0, -150, 1)}, "VERIFICATION"),
     (T.PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY,
      {"net_bearing_capacity": 0, "trajectory_begin_end_interval": (-1, -10, 0.5)}, "PRELIMINARY_DESIGN")],
)
def test_complete_options_and_their_main_calculation_type(calculation_type, options, main):
    made = bearing_options(calculation_type, **options)
    assert made._main_calculation_type is getattr(p._MainCalculationType, main)
    assert made._serialize()["main_calculation_type"] == getattr(p._MainCalculationType, main).value


def test_trajectory_of_two_values_fails_to_unpack_whatever_the_type():
    with pytest.raises(ValueError):
        bearing_options(trajectory_begin_end_interval=(0, 1))


@pytest.mark.parametrize("calculation_type", [T.DESIGN_CALCULATION, T.COMPLETE_CALCULATION])
def test_tension_options_refuse_verifications(calculation_type):
    message = ("Calculation type for Tension Piles (EC7-NL) model must be one of "
               "(<CalculationType.INDICATION_BEARING_CAPACITY: 2>, "
               "<CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL: 3>, "
               "<CalculationType.PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY: 4>) "
               f"(current: {calculation_type})")
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        tension_options(calculation_type, trajectory_begin_end_interval=(0, -1, 1))


# --- Metadata


def test_default_metadata():
    assert p.Metadata()._serialize() == {
        "date": "01/01/1900", "time": "00:00:00", "file_name": "-", "company": "-", "title_1": "-", "title_2": "-",
        "project_id": "", "geotechnical_consultant": "", "design_engineer": "", "principal": "", "location": ""}
    assert list(p.Metadata()._serialize())[6] == "project_id"


def test_metadata_with_the_current_date_and_time():
    before = datetime.datetime.now()
    header = p.Metadata(location=None, current_date=True, current_time=1)._serialize()
    after = datetime.datetime.now()
    stamp = datetime.datetime.strptime(header["date"] + " " + header["time"], "%d/%m/%Y %H:%M:%S")
    assert before.replace(microsecond=0) <= stamp <= after
    assert header["location"] is None
    assert p.Metadata(current_date=True)._serialize()["time"] == "00:00:00"


@pytest.mark.parametrize(
    "arguments, message",
    [({"title_2": "x" * 51}, "Maximum amount of characters for title is 50 (51)."),
     ({"title_1": "é" * 52}, "Maximum amount of characters for title is 50 (52)."),
     ({"project_id": "x" * 21}, "Maximum amount of characters for project_id is 20 (21).")],
)
def test_metadata_limits(arguments, message):
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        p.Metadata(**arguments)
    limit = 20 if "project_id" in arguments else 50
    assert p.Metadata(**{key: "x" * limit for key in arguments})


def test_metadata_needs_texts_for_the_titles():
    with pytest.raises(TypeError, match="has no len"):
        p.Metadata(title_1=None)
    with pytest.raises(TypeError, match=re.escape("Argument 'company' has incorrect type (expected str, got float)")):
        p.Metadata(company=1.5)
