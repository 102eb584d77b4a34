#!/usr/bin/python3
"""Checks the built DLL file itself: machine, export table, version resource, imports.

Usage: abi_check.py PYX.In.MelvaneK7.dll
Prints one line per finding and closes with "N passed, M failed".
"""
import sys

import pefile

EXPORTS = [
    (1, "PYX_GetInfo"), (2, "_PYX_GetInfo@4"),
    (3, "PYX_Import"), (4, "_PYX_Import@4"),
    (5, "PYX_Init"), (6, "_PYX_Init@12"),
    (7, "PYX_Probe"), (8, "_PYX_Probe@20"),
    (9, "PYX_Shutdown"), (10, "_PYX_Shutdown@0"),
]
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll"}


def main(path):
    pe = pefile.PE(path)
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print(("ok     " if ok else "FAILED ") + name + (": " + detail if detail else ""))

    check("machine i386", pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
          hex(pe.FILE_HEADER.Machine))
    check("is a DLL", pe.is_dll())

    symbols = pe.DIRECTORY_ENTRY_EXPORT.symbols
    found = [(s.ordinal, s.name.decode() if s.name else None) for s in symbols]
    check("exactly the ten exports at ordinals 1 to 10", sorted(found) == EXPORTS, str(sorted(found)))
    by_name = {s.name.decode(): s.address for s in symbols if s.name}
    for plain_ordinal in (1, 3, 5, 7, 9):
        plain = EXPORTS[plain_ordinal - 1][1]
        decorated = EXPORTS[plain_ordinal][1]
        check(f"{plain} and {decorated} share one address",
              plain in by_name and by_name.get(plain) == by_name.get(decorated))
    check("export table names the library",
          pe.DIRECTORY_ENTRY_EXPORT.name == b"PYX.In.MelvaneK7.dll", str(pe.DIRECTORY_ENTRY_EXPORT.name))

    fixed = pe.VS_FIXEDFILEINFO[0]
    version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    product = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
               fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
    check("fixed file version 1.0.0.1", version == (1, 0, 0, 1), str(version))
    check("fixed product version 1.0.0.1", product == (1, 0, 0, 1), str(product))
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    check("string FileVersion 1.0.0.1", strings.get("FileVersion") == "1.0.0.1", str(strings.get("FileVersion")))
    check("string ProductVersion 1.0.0.1", strings.get("ProductVersion") == "1.0.0.1",
          str(strings.get("ProductVersion")))

    imports = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check("imports only KERNEL32.dll and msvcrt.dll", bool(imports) and imports <= ALLOWED_IMPORTS, str(sorted(imports)))

    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
