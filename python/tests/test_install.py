"""The package installed as a user installs it: pip from a clean clone, a
wheel and an sdist into fresh venvs with no index, each then used from an
unrelated directory with no LD_LIBRARY_PATH and no help from the source
tree."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

from conftest import REPO

PY = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# Run in the fresh venv, from an empty directory.
PROBE = textwrap.dedent("""
    import os, sys, numpy as np, kestrovane as kv
    assert kv.marker() == 1
    assert os.path.realpath(kv.__file__).startswith(os.path.realpath(sys.prefix)), kv.__file__
    m = kv.rotation_matrix([[0.0, 0.0, np.pi / 2]])
    assert m.shape == (1, 3, 3) and abs(m[0, 1, 0] - 1.0) < 1e-15
    print(kv.__version__, kv.math_mode)
""")


def run(cmd, **kw):
    env = dict(os.environ)
    for var in ("LD_LIBRARY_PATH", "KESTROVANE_LIBRARY", "PYTHONPATH"):
        env.pop(var, None)
    env.update(kw.pop("env", {}))
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, **kw)
    assert r.returncode == 0, "%s failed:\n%s\n%s" % (" ".join(cmd), r.stdout[-3000:], r.stderr[-3000:])
    return r.stdout


def venv(path):
    run([PY, "-m", "venv", "--system-site-packages", str(path)])
    return str(path / "bin" / "python")


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    if shutil.which("git") is None or not os.path.isdir(os.path.join(REPO, ".git")) and \
            not os.path.isfile(os.path.join(REPO, ".git")):
        pytest.skip("not a git checkout")
    dest = tmp_path_factory.mktemp("clone") / "kestrovane"
    run(["git", "clone", "--quiet", REPO, str(dest)])
    return dest


def version():
    import kestrovane
    return "%s %s" % (kestrovane.__version__, kestrovane.math_mode)


def install_and_probe(tmp_path, *what):
    """pip install `what` into a fresh venv, then the probe from an empty
    directory: the installed package's version and math mode."""
    python = venv(tmp_path / "venv")
    run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation", *what],
        cwd=str(tmp_path))
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    assert run([python, "-c", PROBE], cwd=str(elsewhere)).strip() == version()


def built(clone, tmp_path, kind, pattern):
    dist = tmp_path / "dist"
    run([PY, "-m", "build", "--no-isolation", kind, "--outdir", str(dist), str(clone / "python")])
    found = list(dist.glob(pattern))
    assert len(found) == 1, found
    return str(found[0])


def test_pip_install_from_a_clean_clone(clone, tmp_path):
    install_and_probe(tmp_path, str(clone / "python"))


def test_wheel_into_a_fresh_venv(clone, tmp_path):
    install_and_probe(tmp_path, "--no-index", built(clone, tmp_path, "--wheel", "kestrovane-*.whl"))


def test_sdist_carries_its_sources_and_installs_offline(clone, tmp_path):
    # Built from the sdist alone, away from the checkout: nothing above it
    # to fall back on.
    install_and_probe(tmp_path, "--no-index",
                      built(clone, tmp_path, "--sdist", "kestrovane-*.tar.gz"))
