"""Import time of each compiled module against the import of what it depends on.

Run by hand, after installing the package:

    python benchmarks/import_benchmark.py [--repeat 15] [module ...]

For each module, a fresh interpreter first lists the modules that importing it brings in (its dependencies, the
package's own modules among them). Then fresh interpreters time, again and again, `import <module>` alone and
the import of its dependencies alone, in the order the module brought them in. The difference is what the
module's own load costs: its body, its class statements and its compiled functions. A second difference is
taken against the outside dependencies alone (the package's own modules left out): what the module costs with
the package's modules it loads on the way.
"""
import argparse
import json
import statistics
import subprocess
import sys

MODULES = ["tessam.errors", "tessam.core", "tessam.geometry", "tessam.entiqa", "tessam._vendor.filetype",
           "tessam.views", "tessam.parametrization", "tessam.result"]

LIST_DEPENDENCIES = """
import json, sys
before = set(sys.modules)
import {module}
print(json.dumps([name for name in sys.modules if name not in before and name != {module!r}]))
"""

TIME_MODULE = """
import time
start = time.process_time()
import {module}
print(time.process_time() - start)
"""

TIME_DEPENDENCIES = """
import importlib, json, time
names = json.loads({names!r})
start = time.process_time()
for name in names:
    try:
        importlib.import_module(name)
    except Exception:
        pass  # a module that exists only as another's attribute, or whose parent brought it already
print(time.process_time() - start)
"""


def run(code):
    done = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    return done.stdout.strip().splitlines()[-1]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("modules", nargs="*", default=MODULES)
    options = parser.parse_args(argv)

    print(f"import: {options.repeat} fresh interpreters per side; Python {sys.version.split()[0]}")
    print("times in ms, min / median; 'own' = module - all deps, 'with ours' = module - outside deps")
    print(f"{'module':<24}{'module':>14}{'all deps':>14}{'outside deps':>14}{'own':>14}{'with ours':>14}")
    for module in options.modules:
        names = json.loads(run(LIST_DEPENDENCIES.format(module=module)))
        outside = [name for name in names if name != "tessam" and not name.startswith("tessam.")]
        times = {"module": [], "all": [], "outside": []}
        # Interleaved, so that a slower moment of the machine weighs on all sides alike.
        for _ in range(options.repeat):
            times["module"].append(float(run(TIME_MODULE.format(module=module))) * 1e3)
            times["all"].append(float(run(TIME_DEPENDENCIES.format(names=json.dumps(names)))) * 1e3)
            times["outside"].append(float(run(TIME_DEPENDENCIES.format(names=json.dumps(outside)))) * 1e3)
        low = {side: min(values) for side, values in times.items()}
        mid = {side: statistics.median(values) for side, values in times.items()}

        def pair(a, b):
            return f"{a:>6.1f} /{b:>6.1f}"

        print(f"{module:<24}{pair(low['module'], mid['module'])}{pair(low['all'], mid['all'])}"
              f"{pair(low['outside'], mid['outside'])}"
              f"{pair(low['module'] - low['all'], mid['module'] - mid['all'])}"
              f"{pair(low['module'] - low['outside'], mid['module'] - mid['outside'])}", flush=True)


if __name__ == "__main__":
    main()
