"""Small result files of the section-check program, written by hand: UTF-16, indented as the program writes them."""

HEADER = '<?xml version="1.0" encoding="utf-16"?>\n'


def leaf(tag, text):
    return f"<{tag}/>" if text is None else f"<{tag}>{text}</{tag}>"


def base(*values, **named):
    """A check element: its values as (tag, text) pairs or keywords; a dict value is a group (Fu, Fu1, ...)."""
    parts = []
    for tag, value in [*values, *named.items()]:
        if isinstance(value, dict):
            parts.append(f"<{tag}>" + "".join(leaf(k, v) for k, v in value.items()) + f"</{tag}>")
        else:
            parts.append(leaf(tag, value))
    return "<ConcreteCheckResultBase>\n" + "\n".join(parts) + "\n</ConcreteCheckResultBase>"


def check(kind, *bases):
    """A check holder of one kind with its check results element."""
    return (f"<ConcreteCheckResult>\n<ResultType>{kind}</ResultType>\n<CheckResults>\n" + "\n".join(bases)
            + "\n</CheckResults>\n</ConcreteCheckResult>")


def extreme(*checks, name="E1"):
    return (f"<ConcreteExtremeResult>\n<Extreme>{name}</Extreme>\n<Results>\n" + "\n".join(checks)
            + "\n</Results>\n</ConcreteExtremeResult>")


def section(section_id, *extremes):
    return (f"<SectionConcreteCheckResult>\n<SectionId>{section_id}</SectionId>\n<ExtremeResults>\n"
            + "\n".join(extremes) + "\n</ExtremeResults>\n</SectionConcreteCheckResult>")


def document(*sections):
    """The text of a result file; `.encode("utf-16")` gives its bytes as the program writes them."""
    return HEADER + "<SecturaResults>\n<Version>10.1</Version>\n" + "\n".join(sections) + "\n</SecturaResults>"


def forces(n, qy, qz, mx, my, mz):
    return dict(zip(("N", "Qy", "Qz", "Mx", "My", "Mz"), (n, qy, qz, mx, my, mz)))


# One extreme with every check, and what each check method gives for it.

FU = forces("-100", "0", "25.5", "0", "80.25", "0")
SHEAR = dict(Ved="25.5", Vrd="120", Vrdc="60", Vrdmax="400", Vrdr="0", Vrds="120", CheckValue="0.2125",
             Result="OK")


def full_extreme(scale=1, name="E1"):
    """An extreme holding all eight checks; `scale` varies its numbers."""
    s = str(scale)
    return extreme(
        check("Capacity", base(Fu=FU, Fu1=forces("-100", "0", "0", "0", "90", "0"),
                               Fu2=forces("-100", "0", "0", "0", "95", "0"), CheckValue=s, Result="OK")),
        check("Shear", base(**SHEAR)),
        check("Torsion", base(Ted="5", Trdc="10", Trdmax="30", Trds="12", Trd="12", CheckValue="0.41667",
                              Result="OK")),
        check("Interaction", base(Ned="-100", Medy="80.25", Medz="0", Ved="25.5", Ted="5", CheckValue="0.5",
                                  CheckValueShearAndTorsion="0.6", CheckValueShearTorsionAndBending="0.7",
                                  Result="OK")),
        check("CrackWidth",
              base(Check="CrackWidthShort", N="-100", My="60", Mz="0", W="0.12", Wlim="0.3", CheckValue="0.4",
                   Result="OK"),
              base(Check="CrackWidthLong", N="-100", My="55", Mz="0", W="0.15", Wlim="0.3", CheckValue="0.5",
                   Result="OK")),
        check("Detailing", base(CheckValue="0.9", CheckValueLongReinf="0.5", CheckValueShearReinf="0.9",
                                Result="OK")),
        check("StressLimitation",
              base(Check="StressLimitationShort", TypeCheck="Check_7_2_2_Concrete_fck", Stress="-12.5",
                   CheckValue="0.55", Result="OK"),
              base(Check="StressLimitationLong", TypeCheck="Check_7_2_3_Concrete_fck", Stress="-9",
                   CheckValue="0.6", Result="OK"),
              base(Check="StressLimitationShort", TypeCheck="Check_7_2_5_ReinforcementBars_fyk", Stress="nan",
                   CheckValue="0", Result="OK")),
        check("Fatigue",
              base(Check="Fatigue", InternalForceMax=forces("-100", "0", "25.5", "0", "80.25", "0"),
                   InternalForceMin=forces("-50", "0", "10", "0", "30", "0"), CheckValue="0.8",
                   DecissionMethod="Simplified", Result="OK"),
              base(("Check", "Shear"), ("InternalForces", forces("-100", "0", "25.5", "0", "80.25", "0")),
                   *SHEAR.items()),
              base(("Check", "Shear"), ("InternalForces", forces("-50", "0", "10", "0", "30", "0")),
                   *dict(SHEAR, Ved="10", CheckValue="0.0833").items())),
        name=name,
    )


def full_expected(scale=1):
    """What each check method gives for `full_extreme(scale)`."""
    shear = {"Ved": 25.5, "Vrd": 120.0, "Vrdc": 60.0, "Vrdmax": 400.0, "Vrdr": 0.0, "Vrds": 120.0,
             "CheckValue": 0.2125, "Result": "OK"}
    fu = {"N": -100.0, "Qy": 0.0, "Qz": 25.5, "Mx": 0.0, "My": 80.25, "Mz": 0.0}
    return {
        "capacity": {"Fu": fu, "Fu1": dict(fu, Qz=0.0, My=90.0), "Fu2": dict(fu, Qz=0.0, My=95.0),
                     "CheckValue": float(scale), "Result": "OK"},
        "shear": shear,
        "torsion": {"Ted": 5.0, "Trdc": 10.0, "Trdmax": 30.0, "Trds": 12.0, "Trd": 12.0, "CheckValue": 0.41667,
                    "Result": "OK"},
        "interaction": {"Ned": -100.0, "Medy": 80.25, "Medz": 0.0, "Ved": 25.5, "Ted": 5.0, "CheckValue": 0.5,
                        "CheckValueShearAndTorsion": 0.6, "CheckValueShearTorsionAndBending": 0.7,
                        "Result": "OK"},
        "crack_width": {
            "short": {"N": -100.0, "My": 60.0, "Mz": 0.0, "W": 0.12, "Wlim": 0.3, "CheckValue": 0.4, "Result": "OK"},
            "long": {"N": -100.0, "My": 55.0, "Mz": 0.0, "W": 0.15, "Wlim": 0.3, "CheckValue": 0.5, "Result": "OK"}},
        "detailing": {"longitudinal": 0.5, "shear": 0.9, "CheckValue": 0.9, "CheckValueLongReinf": 0.5,
                      "CheckValueShearReinf": 0.9, "Result": "OK"},
        "stress_limitation": {
            "short": {"Check_7_2_2_Concrete_fck": -12.5, "Check_7_2_5_ReinforcementBars_fyk": None},
            "long": {"Check_7_2_3_Concrete_fck": -9.0},
            "Check_7_2_2_Concrete_fck": {"short": {"Stress": -12.5, "CheckValue": 0.55, "Result": "OK"}},
            "Check_7_2_3_Concrete_fck": {"long": {"Stress": -9.0, "CheckValue": 0.6, "Result": "OK"}},
            "Check_7_2_5_Tendons_fpk": None,
            "Check_7_2_5_ReinforcementBars_fyk": {"short": {"Stress": None, "CheckValue": 0.0, "Result": "OK"}},
            "Check_5_10_3_2_Tendons": None,
            "Check_5_10_2_1_1_Tendons": None},
        "fatigue": {"fatigue": {"CheckValue": 0.8, "DecisionMethod": "Simplified", "Result": "OK"},
                    "shear": {"max": shear, "min": dict(shear, Ved=10.0, CheckValue=0.0833)}},
    }
