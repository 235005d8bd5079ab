#!/usr/bin/env python3
"""Runs the Python of docs/getting-started.md and compares what it prints
with the output the page shows.

    check_getting_started.py DOC PYTHON_DIR BUILD_DIR

The script is every ```python block after a "<!-- tutorial: python -->"
line, in order; the expected output is every ```text block after a
"<!-- tutorial: output -->" line (the same blocks the C program is held to).
The package is built from PYTHON_DIR into BUILD_DIR with its own setup.py,
so the source tree is left as it was, and imported from there. Exits with
status 77, which the test reports as skipped, when numpy, setuptools or the
Python headers are missing.
"""

import os
import re
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

SKIP = 77

# The page uses the package's descriptive names. Until every build of the
# package has them, a package that has only the short names gets them here;
# a package that has them is left alone.
ALIASES = {
    "rotation_matrix": "rotm",
    "rotation_vector": "extr",
    "relative_rotation_vector": "impr",
    "relative_rotation_matrix": "transfo",
    "interpolated_frame": "axis",
    "frame_from_tangent": "tlgt",
    "matrix_product": "prod",
    "local_components": "veg2",
    "local_points": "trcable",
}

RUNNER = """\
import runpy, sys
import kestrovane as kv
for new, old in %r.items():
    if not hasattr(kv, new):
        setattr(kv, new, getattr(kv, old))
runpy.run_path(sys.argv[1], run_name="__main__")
""" % (ALIASES,)


def blocks(text, marker, fence):
    """The bodies of the code blocks opened by fence after each marker."""
    pattern = re.escape(marker) + r"\s*\n" + re.escape(fence) + r"\n(.*?)^```"
    return re.findall(pattern, text, re.S | re.M)


def skip(why):
    print(f"check_getting_started.py: skipped: {why}")
    sys.exit(SKIP)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    doc, python_dir, build_dir = (Path(a).resolve() for a in sys.argv[1:4])
    for module, package in (("numpy", "python3-numpy"), ("setuptools", "python3-setuptools")):
        try:
            __import__(module)
        except ImportError:
            skip(f"no {module} for {sys.executable} (Debian: {package})")
    if not (Path(sysconfig.get_paths()["include"]) / "Python.h").is_file():
        skip(f"no Python.h for {sys.executable} (Debian: python3-dev)")

    text = doc.read_text()
    code = "\n".join(blocks(text, "<!-- tutorial: python -->", "```python"))
    expected = "".join(blocks(text, "<!-- tutorial: output -->", "```text"))
    if not code or not expected:
        sys.exit(f"{doc}: no tutorial python or output blocks found")

    build = subprocess.run([sys.executable, "setup.py", "-q", "build", "--build-base", str(build_dir)],
                           cwd=python_dir, capture_output=True, text=True)
    if build.returncode != 0:
        sys.exit(f"building the package failed:\n{build.stdout}\n{build.stderr}")
    found = sorted(build_dir.glob("lib*/kestrovane/__init__.py"))
    if not found:
        sys.exit(f"the package build left no kestrovane/__init__.py under {build_dir}")

    env = dict(os.environ, PYTHONPATH=str(found[0].parent.parent))
    env.pop("KESTROVANE_LIBRARY", None)  # the package's own build, not another
    with tempfile.TemporaryDirectory() as tmp:
        script = Path(tmp) / "getting_started.py"
        script.write_text(code)
        run = subprocess.run([sys.executable, "-c", RUNNER, str(script)], cwd=tmp, env=env,
                             capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"the tutorial's Python failed ({run.returncode}):\n{run.stdout}\n{run.stderr}")
    if run.stdout != expected:
        sys.exit(f"the tutorial's Python printed\n{run.stdout}\ninstead of\n{expected}")
    print("check_getting_started.py: the tutorial's Python prints the output shown")


if __name__ == "__main__":
    main()
