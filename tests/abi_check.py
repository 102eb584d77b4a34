#!/usr/bin/python3
"""Checks the built DLL file itself: machine, export table, version resource, imports, the
loader's security flags, and that it ships stripped with its debug information beside it.

Usage: abi_check.py PYX.In.MelvaneK7.dll
Prints one line per finding and closes with "N passed, M failed".
"""
import os
import struct
import sys
import zlib

import pefile

EXPORTS = [
    (1, "PYX_GetInfo"), (2, "_PYX_GetInfo@4"),
    (3, "PYX_Import"), (4, "_PYX_Import@4"),
    (5, "PYX_Init"), (6, "_PYX_Init@12"),
    (7, "PYX_Probe"), (8, "_PYX_Probe@20"),
    (9, "PYX_Shutdown"), (10, "_PYX_Shutdown@0"),
]
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll"}
DEBUG_FILE_SUFFIX = ".debug"
COFF_SYMBOL_BYTES = 18


def section_names(pe, data):
    """Every section's full name. A name longer than eight bytes is stored as "/NN": the offset
    of its NUL-terminated text in the COFF string table that follows the symbol table."""
    strings_at = pe.FILE_HEADER.PointerToSymbolTable + pe.FILE_HEADER.NumberOfSymbols * COFF_SYMBOL_BYTES
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
            start = strings_at + int(name[1:])
            name = data[start:data.index(b"\0", start)]
        names.append(name.decode("latin-1"))
    return names


def is_debug_section(name):
    return name.startswith(".debug") or name.startswith(".zdebug")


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

    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    dynamic_base = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
    nx_compat = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
    check("DllCharacteristics has DYNAMIC_BASE", bool(flags & dynamic_base), hex(flags))
    check("DllCharacteristics has NX_COMPAT", bool(flags & nx_compat), hex(flags))
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    check("base relocations for the dynamic base", relocations.Size > 0, str(relocations.Size))

    with open(path, "rb") as f:
        data = f.read()
    names = section_names(pe, data)
    debug_sections = [n for n in names if is_debug_section(n)]
    check("no debug section", not debug_sections, str(debug_sections))
    check("no COFF symbol table", pe.FILE_HEADER.NumberOfSymbols == 0, str(pe.FILE_HEADER.NumberOfSymbols))

    debug_name = os.path.basename(path) + DEBUG_FILE_SUFFIX
    links = [s for s, n in zip(pe.sections, names) if n == ".gnu_debuglink"]
    link = links[0].get_data() if len(links) == 1 else b""
    linked_name = link[:link.index(b"\0")].decode("latin-1") if b"\0" in link else ""
    check(".gnu_debuglink names " + debug_name, linked_name == debug_name, repr(linked_name))
    debug_path = os.path.join(os.path.dirname(path), debug_name)
    if not os.path.isfile(debug_path):
        check(debug_name + " beside the DLL", False, "missing")
    else:
        with open(debug_path, "rb") as f:
            debug_data = f.read()
        # The link ends with the CRC-32 of the debug file, little-endian, 4-byte aligned.
        crc_at = (len(linked_name) + 1 + 3) // 4 * 4
        linked_crc = struct.unpack_from("<I", link, crc_at)[0] if len(link) >= crc_at + 4 else None
        check(debug_name + " is the file the link was made for", linked_crc == zlib.crc32(debug_data),
              f"{linked_crc} against {zlib.crc32(debug_data)}")
        debug_pe = pefile.PE(data=debug_data, fast_load=True)
        kept = section_names(debug_pe, debug_data)
        check(debug_name + " holds the debug information", ".debug_info" in kept and ".debug_line" in kept,
              str([n for n in kept if is_debug_section(n)]))

    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
