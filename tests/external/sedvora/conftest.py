import pytest


@pytest.fixture
def templates(platform):
    """The settlement program's template-filling service on the local platform."""
    from local_platform.settlement_templates import SettlementTemplates

    return SettlementTemplates(platform)
