#!/usr/bin/python3
"""Checks that the Windows programs a user runs beside the DLL import only KERNEL32.dll and
msvcrt.dll: every library they use (libgcc, libstdc++, SQLite, and for k7.exe libmseed, pugixml
and FFTW) linked in, so that each runs from its folder alone. Under Wine a library beside the
program would load and hide a missing one, so the import table itself is read.

Usage: program_imports_check.py PROGRAM.exe...
Prints one line per program and closes with "N passed, M failed".
"""
import os
import sys

import pefile

ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll"}


def main(paths):
    failed = 0
    for path in paths:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
        imports = sorted(entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
        ok = bool(imports) and {name.lower() for name in imports} <= ALLOWED_IMPORTS
        failed += not ok
        print(("ok     " if ok else "FAILED ") + f"{os.path.basename(path)} imports {imports}")
    print(f"{len(paths) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
