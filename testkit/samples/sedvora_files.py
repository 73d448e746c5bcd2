"""Result files (.sld) of the settlement program, written the way the program lays them out, for the tests, the
fuzz test and the benchmark: a header, the results section with one block per vertical and the residual
settlements."""
import random


def vertical_block(x, z, times, depths, loads=2, rng=None):
    rng = rng or random.Random(0)
    lines = ["[Vertical]", f"   {x:10.3f} =  X co-ordinate", f"   {z:10.3f} =  Z co-ordinate",
             "[Time-Settlement per Load]", f"   {len(times):5d} = Time step count",
             f"   {loads:5d} = Load step count"]
    for t in times:
        lines.append(f"   {t:12.4f}" + "".join(f" {rng.uniform(0, 0.5):12.6f}" for _ in range(loads)))
    lines.append("[End of Time-Settlement per Load]")
    levels = [-0.5 * i for i in range(depths)]
    lines += ["[Depths]", f"   {depths:5d} = Depth count", *(f"   {d:10.3f}" for d in levels), "[End of Depths]"]
    lines += ["[Leakages]", "       2 = Leakage count", "      0.000", "      0.125", "[End of Leakages]"]
    lines += ["[Drained Layers]", "       1 = Layer count", "      1", "[End of Drained Layers]"]
    lines += ["[Stresses]", "[Column Indication]", "Depth", "Initial effective stress", "Final effective stress",
              "[End of Column Indication]", "[Stress Data]", f"   {depths:5d} = Depth step count"]
    for d in levels:
        lines.append(f"   {d:10.3f} {-d * 9.0:12.4f} {-d * 11.5:12.4f}")
    lines += ["[End of Stress Data]", "[End of Stresses]"]
    lines += ["[Time-dependent Data]", "[Column Indication]", "Depth", "Settlement", "Effective stress",
              "Hydraulic head", "[End of Column Indication]"]
    for t in times:
        lines += ["[Vertical Data at Time]", f"   {t:12.6f} = Time in days"]
        for d in levels:
            lines.append(f"   {d:10.3f} {rng.uniform(0, 0.3):14.8f} {rng.uniform(0, 90):14.6f}"
                         f" {rng.uniform(-2, 2):14.6E}")
        lines.append("[End of Vertical Data at Time]")
    lines += ["[End of Time dependent Data]", "[End of Vertical]"]
    return lines


def residual_block(verticals, times, rng=None):
    rng = rng or random.Random(1)
    lines = ["[RESIDUAL SETTLEMENTS]", "[Column Indication]", "Vertical", "Time", "Settlement",
             "Residual settlement", "[End of Column Indication]", "[DATA COUNT]",
             f"   {verticals * len(times):6d} = Data count", "[END OF DATA COUNT]", "[RESIDUAL SETTLEMENT DATA]"]
    for v in range(1, verticals + 1):
        for t in times:
            lines.append(f"   {v:4d} {t:12.3f} {rng.uniform(0, 0.4):12.6f} {rng.uniform(0, 0.1):12.6f}")
    lines.append("[END OF RESIDUAL SETTLEMENT DATA]")
    return lines


def sld_text(verticals=3, times=(0.0, 1.0, 10.0, 100.0), depths=5, newline="\n", seed=0,
             path="C:\\Projects\\quay\\settlement.sld"):
    """A whole result file: `verticals` verticals spread over 0 to 100 m, each with its table per time."""
    rng = random.Random(seed)
    lines = ["Dumpfile for the settlement program", "[VERSION]", "  1007 = Version", "[END OF VERSION]",
             f"FILENAME            : {path}", "[Input Data]", "   (left out)", "[End of Input Data]", "[Results]"]
    for i in range(verticals):
        x = 100.0 * i / max(verticals - 1, 1)
        lines += vertical_block(x, 0.0, list(times), depths, rng=rng)
    lines += residual_block(verticals, list(times), rng=rng)
    lines.append("[End of Results]")
    lines.append("[End of Dumpfile]")
    return newline.join(lines) + newline


def large_sld_text(megabytes=20, seed=0):
    """A result file of a two-dimensional model of about `megabytes` MB: many verticals and time steps."""
    times = [0.0] + [round(1.5 ** k, 4) for k in range(40)]
    one = len(sld_text(verticals=1, times=times, depths=40))
    return sld_text(verticals=max(1, int(megabytes * 1e6 / one)), times=times, depths=40, seed=seed)
