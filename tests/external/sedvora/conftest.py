import pytest


@pytest.fixture
def templates(platform):
    """The settlement program's template-filling service on the local platform."""
    from tests.platform.settlement_templates import SettlementTemplates

    return SettlementTemplates(platform)
