"""The support library's JSON writer beside json.dumps, and orjson as the library a user would pick instead.

Run by hand, after installing the package with the test probe (the README's test command builds it):

    python benchmarks/json_benchmark.py [--records 20000] [--factors 1 2 4 8 16] [--repeat 3]

The writer is reached through the probe, as a module reaches it (`write_json` with json.dumps's keywords); each
case writes a list of `records` records at 1x (dicts of ints, floats, texts, booleans, None, a nested dict and a
list), of ASCII texts or of texts of every width (Latin-1, the basic plane, emoji), their floats all in fixed
notation (orjson writes 1e-07 as 1e-7); the floats case writes a flat list of ten floats a record (measurements of
17 digits, short decimals, whole numbers, fractions below one and below a thousandth), in fixed notation too. Both
sides give bytes: the writer's UTF-8, json.dumps's text encoded. orjson writes the same bytes for an indent of two
on ASCII data (OPT_INDENT_2) and for compact separators without ASCII escapes (its default); where json escapes
every character outside ASCII, orjson does not, and its row compares the parsed values instead ("parsed" in the
name).

Per case and factor: the best time of each side (their runs interleaved), the ratio, the growth of each side's time
from the first size and the rise of the peak resident size of a fresh process per side.
"""
import argparse
import json
import random
from pathlib import Path

from measure import FACTORS, growth, peer, serve_fresh

import tessam._probe as probe


def records(count, wide):
    names = ["Zürich – Straße", "東京タワー", "naïve café", "😀 rocket 🚀", "Ωmega ≤ 3"] if wide else \
        ["Zurich street", "Tokyo tower", "naive cafe", "rocket launch", "omega le 3"]
    return [{"id": i, "name": names[i % 5] + f" {i}", "value": i * 0.37, "ratio": (i % 97) / 97, "active": i % 3 == 0,
             "parent": None, "position": {"x": i * 1.5, "y": -i * 2.25, "z": 1e-3 * i},
             "tags": ["beam", "column", names[(i + 2) % 5]], "count": i * 7919}
            for i in range(count)]


def floats(count):
    rng = random.Random(20261218)
    made = []
    for _ in range(count):
        made += [rng.uniform(-1e4, 1e4), round(rng.uniform(0, 100), 2), float(rng.randrange(10**6)),
                 rng.uniform(1e-3, 1), rng.uniform(1e5, 1e9), round(rng.uniform(-10, 10), 4), rng.uniform(1e-4, 1e-3),
                 float(rng.randrange(-100, 100)), rng.uniform(0, 1e15), round(rng.uniform(0, 1e4), 1)]
    return made


BASE = {"records": 20_000}


def case(options, orjson_option, values, same_bytes=True):
    def make(factor):
        data = values(round(BASE["records"] * factor))

        def written():
            return probe.write_json(data, options, True)

        def plain():
            return json.dumps(data, **options).encode("utf-8")

        def same(a, b):
            return a == b if same_bytes else json.loads(a) == json.loads(b)

        peers = peer("orjson", lambda orjson: lambda: orjson.dumps(data, option=orjson_option(orjson)))
        return written, plain, same, peers
    return make


ASCII, WIDE = (lambda count: records(count, False)), (lambda count: records(count, True))
CASES = {
    "indent=2, ASCII": case({"indent": 2}, lambda o: o.OPT_INDENT_2, ASCII),
    "compact, ensure_ascii=False, ASCII": case({"separators": (",", ":"), "ensure_ascii": False},
                                               lambda o: None, ASCII),
    "compact, ensure_ascii=False, wide": case({"separators": (",", ":"), "ensure_ascii": False},
                                              lambda o: None, WIDE),
    "defaults, wide (orjson parsed)": case({}, lambda o: None, WIDE, same_bytes=False),
    "indent=2, wide (orjson parsed)": case({"indent": 2}, lambda o: o.OPT_INDENT_2, WIDE, same_bytes=False),
    "floats, compact": case({"separators": (",", ":")}, lambda o: None, floats),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=BASE["records"], help="records at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE.update(records=args.records)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.records} records",
           extra=["--records", str(args.records)])


if __name__ == "__main__":
    main()
