import pytest

from tessam.external.plavex import (CopyNodalLoadAction, EnergyOptimizationAction, LoadingType, PlavexAction,
                                    WriteResultsAction)

COMBINATION = LoadingType.LOAD_COMBINATION


@pytest.mark.parametrize("action, id_, config", [
    (WriteResultsAction(), 4, {"FilenamePrefix": "summary", "LoadingType": 1}),
    (WriteResultsAction([]), 4, {"FilenamePrefix": "summary", "LoadingType": 1}),
    (WriteResultsAction([1, 2], COMBINATION), 4, {"FilenamePrefix": "summary", "LoadingType": 2, "Loads": [1, 2]}),
    (EnergyOptimizationAction([1, 2, 3], goal=10000, accuracy=0.1), 0,
     {"goal": 10000.0, "accuracy": 0.1, "loads": [1, 2, 3], "loadingType": 1}),
    (EnergyOptimizationAction(None, COMBINATION, goal=1.5, accuracy=1), 0,
     {"goal": 1.5, "accuracy": 1.0, "loads": None, "loadingType": 2}),
    (CopyNodalLoadAction([(1, 7), (2, 8)], factor=1.5), 5,
     {"Factor": 1.5, "SlsLoads": [1, 2], "UlsLoads": [7, 8], "loadingType": 1}),
    (CopyNodalLoadAction([]), 5, {"Factor": 1.0, "SlsLoads": [], "UlsLoads": [], "loadingType": 1}),
    (CopyNodalLoadAction([[3, 4]], COMBINATION, factor=2), 5,
     {"Factor": 2.0, "SlsLoads": [3], "UlsLoads": [4], "loadingType": 2}),
])
def test_ids_and_configurations(action, id_, config):
    assert action._id == id_
    got = action._config
    assert got == config and list(got) == list(config)
    assert all(type(got[key]) is float for key in ("goal", "accuracy", "Factor") if key in got)


def test_the_configuration_follows_the_attributes():
    cases = [1]
    action = CopyNodalLoadAction([(1, 2)])
    action.factor = 3.0
    assert action._config["Factor"] == 3.0
    write = WriteResultsAction(cases)
    cases.append(2)
    assert write._config["Loads"] == [1, 2]
    assert write._config is not write._config


@pytest.mark.parametrize("make", [
    lambda: EnergyOptimizationAction(goal=1, accuracy=1),
    lambda: EnergyOptimizationAction([1], accuracy=1),
    lambda: EnergyOptimizationAction([1], goal=1),
    lambda: EnergyOptimizationAction([1], LoadingType.LOAD_CASE, 1, 1),
    lambda: EnergyOptimizationAction([1], goal="x", accuracy=1),
    lambda: CopyNodalLoadAction([], LoadingType.LOAD_CASE, 2.0),
    lambda: CopyNodalLoadAction([], factor=None),
    lambda: WriteResultsAction([], LoadingType.LOAD_CASE, 3),
    lambda: WriteResultsAction(unknown=1),
    lambda: PlavexAction(1),
])
def test_refused_on_construction(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize("action, error", [
    (CopyNodalLoadAction([(1, 2, 3)]), ValueError),
    (CopyNodalLoadAction([1]), TypeError),
    (CopyNodalLoadAction(5), TypeError),
    (WriteResultsAction(loading_type=1), AttributeError),
])
def test_bad_values_fail_when_the_configuration_is_read(action, error):
    with pytest.raises(error):
        action._config


def test_the_base_configuration_and_the_enumeration():
    class Bare(PlavexAction):
        _config = PlavexAction._config

    with pytest.raises(TypeError):
        Bare(1)
    with pytest.raises(NotImplementedError) as caught:
        PlavexAction._config.fget(None)
    assert caught.value.args == ()
    assert [(m.name, m.value) for m in LoadingType] == [("LOAD_CASE", 1), ("LOAD_COMBINATION", 2)]
