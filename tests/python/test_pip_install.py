"""`pip install --no-build-isolation .` of the project into a new virtual environment that sees
Debian's packages (--system-site-packages), with no package index: the module builds afresh from
the sources (a CMake tree of the test's own) and imports from the environment, not from the build
tree."""
import json
import os
import subprocess

from conftest import ROOT


def test_pip_install_into_a_venv(tmp_path, demo):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env.update(K7_CMAKE_TREE=str(tmp_path / "cmake"), PIP_NO_CACHE_DIR="1",
               CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4"))
    r = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                        str(ROOT)], env=env, capture_output=True, text=True, timeout=1200)
    assert r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]
    script = ("import json, sys, k7; b = k7.open(sys.argv[1]).band(3); v = b.values(); "
              "print(json.dumps([k7.__file__, b.rate, b.channels, list(v.shape), str(v.dtype)]))")
    r = subprocess.run([str(venv / "bin" / "python"), "-c", script, str(demo)], env=env,
                       cwd=tmp_path, capture_output=True, text=True, check=True)
    where, rate, channels, shape, dtype = json.loads(r.stdout)
    assert where.startswith(str(venv / "lib")), where
    assert (rate, channels, shape, dtype) == (2400.0, ["Ex", "Ey", "Hx", "Hy"], [46800, 4],
                                              "float32")
