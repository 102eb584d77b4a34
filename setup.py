"""Builds the extension k7._k7 with the project's CMake, for the interpreter that runs pip.

pyproject.toml holds the package's description; this file only drives CMake: it configures a tree
of its own under setuptools' temporary build folder (the tests and benchmarks left out, the
interpreter given), builds the module's target, and puts the module into the package. The
package's Python files come from python/k7/.
"""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # K7_CMAKE_TREE: another folder for the tree (a test builds afresh in one of its own).
        tree = pathlib.Path(os.environ.get("K7_CMAKE_TREE") or
                            pathlib.Path(self.build_temp).resolve() / "cmake")
        tree.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DPYX_TESTS=OFF",
                        f"-DPYTHON_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(tree), "--target", "pyx_python_k7", "-j", jobs],
                       check=True)
        built = next((tree / "python" / "k7").glob("_k7*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# The package's metadata is written under build/ too, never beside the sources.
EGG_BASE = ROOT / "build" / "pip-egg-info"
EGG_BASE.mkdir(parents=True, exist_ok=True)

setup(ext_modules=[Extension("k7._k7", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"egg_info": {"egg_base": str(EGG_BASE)}})
