"""Build of the kestrovane package.

The extension compiles the library's own kernels (src/ of the repository
this folder belongs to, or the copy an sdist carries in _library/) with the
library's floating-point flags, beside its element loops. It does not load
or link libkestrovane, so the library's export list stays exactly its eleven
entries, and a rejected element comes back as a code instead of a line on
the process's standard output.

The math mode (where sine, cosine and arccosine come from) is the library's
default, read from the top-level CMakeLists.txt as CMake reads it; the
environment variable KESTROVANE_MATH=system|portable overrides it, as
-DKESTROVANE_MATH does for CMake.
"""

import os
import re
import shutil
import sys
from pathlib import Path

import numpy
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
# An sdist carries the library's sources in _library/; a checkout has them
# one level up.
ROOT = HERE / "_library" if (HERE / "_library" / "src").is_dir() else HERE.parent
SRC = ROOT / "src"

# What an sdist must carry to build: the kernel sources and the two files
# the version and the math mode are read from.
LIBRARY_FILES = ["CMakeLists.txt", "LICENSE"]
LIBRARY_GLOBS = ["src/**/*.hpp", "src/**/*.inc", "src/math/*.cpp", "src/cable/*.cpp"]


def cmake_lists():
    path = ROOT / "CMakeLists.txt"
    if not path.is_file() or not SRC.is_dir():
        sys.exit("setup.py: %s is not the Kestrovane source tree; build the package from "
                 "python/ inside a checkout, or from its sdist" % ROOT)
    return path.read_text()


def library_version():
    """The version of project() in the top-level CMakeLists.txt: the one place
    the library's version is written."""
    m = re.search(r"project\s*\(\s*Kestrovane\b[^)]*?\bVERSION\s+([0-9][0-9.]*)", cmake_lists(), re.S)
    if not m:
        sys.exit("setup.py: no project(Kestrovane VERSION ...) in %s" % (ROOT / "CMakeLists.txt"))
    return m.group(1)


def math_mode():
    """KESTROVANE_MATH from the environment, else the default the library's
    CMakeLists.txt gives KESTROVANE_MATH."""
    env = os.environ.get("KESTROVANE_MATH")
    if env:
        if env not in ("system", "portable"):
            sys.exit("setup.py: KESTROVANE_MATH is %r; it must be system or portable" % env)
        return env
    text = re.sub(r"#[^\n]*", "", cmake_lists())
    found = set(re.findall(r"set\s*\(\s*kv_math_default\s+(\w+)\s*\)", text))
    if len(found) == 1:
        return found.pop()
    sys.exit("setup.py: cannot tell the library's default KESTROVANE_MATH from %s; "
             "set KESTROVANE_MATH=system or portable" % (ROOT / "CMakeLists.txt"))


MATH = math_mode()


class BuildPy(build_py):
    """Also writes kestrovane/_version.py from the library's version, and
    carries the repository's licence inside the package."""

    def run(self):
        super().run()
        target = Path(self.build_lib) / "kestrovane" / "_version.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text('__version__ = "%s"\n' % library_version())
        shutil.copyfile(ROOT / "LICENSE", target.parent / "LICENSE")


class BuildExt(build_ext):
    """Compiles the library's kernels with the library's own floating-point
    flags (whatever CFLAGS the host sets before them), then the extension."""

    def finalize_options(self):
        super().finalize_options()
        # The math mode is a macro, which no timestamp sees: never reuse
        # objects or an extension that another mode may have built.
        self.force = True

    def build_extension(self, ext):
        if self.compiler.compiler_type == "msvc":
            common = ["/std:c++17", "/O2", "/fp:precise", "/EHs-c-"]
        else:
            # The library's flags: no FMA contraction, no fast-math (which
            # would reassociate and assume no NaN), errno-free sqrt, and no
            # exceptions or RTTI; every kernel symbol hidden.
            common = ["-std=c++17", "-O3", "-fPIC", "-fvisibility=hidden",
                      "-fvisibility-inlines-hidden", "-ffp-contract=off", "-fno-fast-math",
                      "-fno-math-errno", "-fno-exceptions", "-fno-rtti", "-Wall", "-Wextra"]
        macros = [("NDEBUG", None), ("KESTROVANE_MATH_PORTABLE", "1" if MATH == "portable" else "0")]
        units = [(HERE / "kestrovane" / "_kernels.cpp", []), (SRC / "cable" / "streamed_points.cpp", [])]
        if MATH == "portable":
            pedantic = [] if self.compiler.compiler_type == "msvc" else ["-Wno-pedantic"]
            units.append((SRC / "math" / "cr_sincos.cpp", pedantic))
            units.append((SRC / "math" / "cr_acos.cpp", pedantic))
        objects = []
        for source, flags in units:
            objects += self.compiler.compile(
                [str(source)], output_dir=self.build_temp, macros=macros,
                include_dirs=[str(SRC), str(SRC / "math"), str(HERE / "kestrovane")],
                extra_postargs=common + flags, depends=ext.depends)
        ext.extra_objects = objects
        super().build_extension(ext)


class Sdist(sdist):
    """Carries the library's sources the extension is built from."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        dest = Path(base_dir) / "_library"
        for name in LIBRARY_FILES:
            (dest / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(ROOT / name, dest / name)
        for pattern in LIBRARY_GLOBS:
            for path in ROOT.glob(pattern):
                target = dest / path.relative_to(ROOT)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, target)


extra = [] if sys.platform == "win32" else ["-O2", "-std=c11", "-Wall", "-Wextra", "-fno-strict-aliasing",
                                            "-fvisibility=hidden", "-pthread"]
link = [] if sys.platform == "win32" else ["-pthread"]

setup(
    version=library_version(),
    ext_modules=[
        Extension("kestrovane._loops", ["kestrovane/_loops.c"],
                  include_dirs=[numpy.get_include(), "kestrovane"],
                  define_macros=[("NPY_NO_DEPRECATED_API", "NPY_1_7_API_VERSION"),
                                 ("KESTROVANE_PY_MATH", '"%s"' % MATH)],
                  depends=["kestrovane/_kernels.h", "kestrovane/_kernels.cpp"],
                  extra_compile_args=extra, extra_link_args=link)
    ],
    cmdclass={"build_py": BuildPy, "build_ext": BuildExt, "sdist": Sdist},
)
