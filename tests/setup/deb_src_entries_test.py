#!/usr/bin/python3
"""scripts/deb-src-entries on sample apt directories: which deb-src entries it derives from the
deb entries of both source formats, and that it writes nothing when they are already there.

Usage: deb_src_entries_test.py PATH/TO/scripts/deb-src-entries
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = None
OWN = "sources.list.d/pyx-debian-src.sources"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def text(s):
    return textwrap.dedent(s).lstrip("\n")


def machine_archive_uris(apt_dir="/etc/apt"):
    """The archive addresses this machine's apt names, in the order written, without a trailing
    slash: the samples below are built on them, so that the project names no archive itself."""
    found = []
    for path in sorted(glob.glob(os.path.join(apt_dir, "sources.list.d", "*.sources"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            for value in re.findall(r"^URIs:(.*)$", f.read(), re.M | re.I):
                found += value.split()
    for path in [os.path.join(apt_dir, "sources.list")] + sorted(
            glob.glob(os.path.join(apt_dir, "sources.list.d", "*.list"))):
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                found += re.findall(r"^\s*deb(?:-src)?\s+(?:\[[^\]]*\]\s+)?(\S+)", f.read(), re.M)
    uris = []
    for uri in found:
        if uri.rstrip("/") not in uris:
            uris.append(uri.rstrip("/"))
    return uris


# The machine's main archive and a second one (its security archive where it names one); local
# folders where it names none. Entries of other archives are local folders: no address is needed
# to tell them apart.
_uris = machine_archive_uris() or ["file:/srv/debian"]
ARCHIVE = _uris[0]
SECURITY = _uris[1] if len(_uris) > 1 else ARCHIVE + "-security"
OLD = "file:/srv/old-mirror"
OTHER_KEYS = ["file:/srv/tools", "file:/srv/node", "file:/srv/inline"]


# The machine's sources (path under the apt directory -> contents) and the file the script must
# leave beside them (None: no file).
CASES = [
    ("deb822 as a minimal install writes it",
     {"sources.list.d/debian.sources": text(f"""
         Types: deb
         # the archive as of one day
         URIs: {ARCHIVE}
         Suites: bookworm bookworm-updates
         Components: main
         Signed-By: {KEYRING}

         Types: deb
         URIs: {SECURITY}
         Suites: bookworm-security
         Components: main
         Signed-By: {KEYRING}
         """)},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm bookworm-updates
         Components: main
         Signed-By: {KEYRING}

         Types: deb-src
         URIs: {SECURITY}
         Suites: bookworm-security
         Components: main
         Signed-By: {KEYRING}
         """)),
    ("one-line form as a bootstrap writes it",
     {"sources.list": f"deb {ARCHIVE} bookworm main\n"},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm
         Components: main
         """)),
    ("one-line options: signed-by and trusted carried over, arch dropped",
     {"sources.list": text(f"""
         # deb {OLD} bookworm main
         deb [ arch=amd64,i386 signed-by={KEYRING} ] {ARCHIVE} bookworm main contrib
         deb [trusted=yes] file:/srv/debian bookworm-local main # a local copy
         """)},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm
         Components: main contrib
         Signed-By: {KEYRING}

         Types: deb-src
         URIs: file:/srv/debian
         Suites: bookworm-local
         Components: main
         Trusted: yes
         """)),
    ("deb-src lines already there, a trailing slash aside",
     {"sources.list": text(f"""
         deb {ARCHIVE}/ bookworm main
         deb-src {ARCHIVE} bookworm main
         """)},
     None),
    ("only the components no deb-src entry covers",
     {"sources.list": text(f"""
         deb {ARCHIVE} bookworm main contrib non-free
         deb-src {ARCHIVE} bookworm contrib
         """)},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm
         Components: main non-free
         """)),
    ("deb822 entry of both types, a disabled one, comments",
     {"sources.list.d/both.sources": text(f"""
         # the main archive
         Types: deb deb-src
         URIs: {ARCHIVE}
         # two suites
         Suites: bookworm
          bookworm-updates
         Components: main
         Signed-By: {KEYRING}

         Enabled: no
         Types: deb
         URIs: {OLD}
         Suites: bookworm
         Components: main
         """)},
     None),
    ("archives signed by other keys are left alone",
     {"sources.list.d/tools.list":
          f"deb [signed-by=/usr/share/keyrings/tools.gpg] {OTHER_KEYS[0]} bookworm main\n",
      "sources.list.d/node.sources": text(f"""
         Types: deb
         URIs: {OTHER_KEYS[1]}
         Suites: nodistro
         Components: main
         Signed-By: /usr/share/keyrings/node.gpg
         """),
      "sources.list.d/inline.sources": text(f"""
         Types: deb
         URIs: {OTHER_KEYS[2]}
         Suites: stable
         Components: main
         Signed-By:
          -----BEGIN PGP PUBLIC KEY BLOCK-----
          .
          mQINBF...
          -----END PGP PUBLIC KEY BLOCK-----
         """),
      "sources.list": f"deb {ARCHIVE} bookworm main\n"},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm
         Components: main
         """)),
    ("a flat archive has no components; files apt ignores are ignored too",
     {"sources.list.d/local.list": "deb [trusted=yes] file:/srv/flat ./\n",
      "sources.list.d/old.list.disabled": f"deb {OLD} bookworm main\n",
      "sources.list.d/old.sources.save": f"Types: deb\nURIs: {OLD}/x\nSuites: a\n"
                                         "Components: main\n"},
     text("""
         Types: deb-src
         URIs: file:/srv/flat
         Suites: ./
         Trusted: yes
         """)),
    ("both forms on one machine, one entry wanted once",
     {"sources.list": f"deb {ARCHIVE} bookworm main\n",
      "sources.list.d/debian.sources": f"Types: deb\nURIs: {ARCHIVE}/\n"
                                       "Suites: bookworm\nComponents: main\n"},
     text(f"""
         Types: deb-src
         URIs: {ARCHIVE}
         Suites: bookworm
         Components: main
         """)),
    ("no sources at all", {}, None),
]


def write_tree(root, files):
    os.makedirs(os.path.join(root, "sources.list.d"), exist_ok=True)
    for path, contents in files.items():
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(contents)


def snapshot(root):
    """Every file under root with its contents and modification time."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                found[os.path.relpath(path, root)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


def run(root, *args):
    env = dict(os.environ, PYX_APT_DIR=root)
    return subprocess.run([sys.executable, SCRIPT, *args], env=env, capture_output=True,
                          text=True, check=False)


class DebSrcEntries(unittest.TestCase):
    def test_entries_derived_from_the_machines_sources(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                before = snapshot(root)
                check = run(root, "--check")
                self.assertEqual(check.returncode, 0 if expected is None else 10, check.stderr)
                self.assertEqual(snapshot(root), before, "--check wrote something")

                done = run(root)
                self.assertEqual(done.returncode, 0, done.stderr)
                after = snapshot(root)
                self.assertEqual(after.get(OWN, (None,))[0], expected)
                self.assertEqual({k: v for k, v in after.items() if k != OWN}, before,
                                 "a file other than its own was touched")
                self.assertEqual(done.stdout, "" if expected is None
                                 else os.path.join(root, OWN) + "\n")

                # Once written, nothing changes: no output, the same file, the same time.
                again = run(root)
                self.assertEqual((again.returncode, again.stdout), (0, ""), again.stderr)
                self.assertEqual(snapshot(root), after)
                self.assertEqual(run(root, "--check").returncode, 0)

    def test_own_file_follows_the_machine(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"sources.list": f"deb {ARCHIVE} bookworm main\n",
                              OWN: f"Types: deb-src\nURIs: {OLD}\n"
                                   "Suites: bookworm\nComponents: main\n"})
            # Its own entries cover nothing: a stale file is written again for the new mirror.
            self.assertEqual(run(root).stdout, os.path.join(root, OWN) + "\n")
            with open(os.path.join(root, OWN), encoding="utf-8") as f:
                self.assertIn(f"URIs: {ARCHIVE}\n", f.read())
            # Once the machine names the sources itself, its own file goes.
            with open(os.path.join(root, "sources.list"), "a", encoding="utf-8") as f:
                f.write(f"deb-src {ARCHIVE} bookworm main\n")
            self.assertEqual(run(root).stdout, os.path.join(root, OWN) + "\n")
            self.assertFalse(os.path.exists(os.path.join(root, OWN)))
            self.assertEqual(run(root).stdout, "")

    def test_bad_arguments(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(run(root, "--write").returncode, 2)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
