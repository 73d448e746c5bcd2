"""GEF files of cone-penetration tests, laid out as the example's, for the benchmark: a header naming five
columns (penetration length, cone resistance, local friction, friction ratio, pore pressure) and one record a
row, every 2 cm."""
import random


def gef_text(rows, rng=None):
    """The text of a GEF file of `rows` measurement records, line ends as text mode reads them."""
    rng = rng or random.Random(0)
    lines = ["#GEFID= 1, 1, 0", "#FILEOWNER= tessam benchmark", "#FILEDATE= 2026, 12, 16",
             "#PROJECTID= CPT, 2026-017", "#REPORTCODE= GEF-CPT-Report, 1, 1, 2", "#TESTID= CPT-01",
             "#XYID= 31000, 121500.00, 487300.00", "#ZID= 31000, 1.25", "#COLUMN= 5",
             "#COLUMNINFO= 1, m, penetration length, 1", "#COLUMNINFO= 2, MPa, cone resistance, 2",
             "#COLUMNINFO= 3, MPa, local friction, 3", "#COLUMNINFO= 4, %, friction ratio, 4",
             "#COLUMNINFO= 5, MPa, pore pressure u2, 6", "#COLUMNVOID= 4, -9999.0", "#EOH="]
    for i in range(rows):
        qc = rng.uniform(0.2, 35.0)
        fs = rng.uniform(0.005, 0.2)
        rf = "-9999.0" if i % 97 == 13 else f"{fs / qc * 100:.1f}"
        lines.append(f"{0.02 * i:.2f};{qc:.2f};{fs:.3f};{rf};{0.001 * (i % 400):.3f};")
    return "\n".join(lines) + "\n"
