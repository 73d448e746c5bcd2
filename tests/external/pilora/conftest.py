import pytest

from tessam.external import pilora as p


@pytest.fixture
def templates(platform, storage):
    """The pile program's template-filling service on the local platform."""
    from local_platform.pile_templates import PileTemplates

    return PileTemplates(platform, storage)


def bearing_options(calculation_type=p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, **options):
    return p.BearingPilesCalculationOptions(calculation_type, True, **options)


def tension_options(calculation_type=p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, **options):
    return p.TensionPilesCalculationOptions(calculation_type, False, **options)


def bearing_model(options=None, **keywords):
    return p.BearingPilesModel(p.ConstructionSequence.CPT_EXCAVATION_INSTALL, options or bearing_options(), -1.0,
                               **keywords)


def tension_model(options=None, **keywords):
    return p.TensionPilesModel(p.ConstructionSequence.CPT_INSTALL_EXCAVATION, options or tension_options(), -1.0,
                               **keywords)


SAND = "Sand, clean, moderate"
CLAY = "Clay, clean, weak"
