"""Melvane K7 recordings in Python, read by the plug-in's own core as the k7 program reads them.

    import k7
    rec = k7.open("S01.mtb")
    band = rec.band(3)
    band.values()      # float32, scans x channels: exactly the values the host receives
"""
import os

from . import _k7
from ._k7 import Band, Recording, RecordingError
from ._dataset import band_dataset as _band_dataset

Band.to_xarray = _band_dataset
Recording.__repr__ = lambda r: f"<k7.Recording {r.path!r}>"
Band.__repr__ = lambda b: f"<k7.Band {b.number}: {b.rate:g} Hz, {' '.join(b.channels)}>"
for _type in (Band, Recording, RecordingError):
    _type.__module__ = __name__

__all__ = ["open", "Recording", "Band", "RecordingError"]


def open(path):  # noqa: A001 - the module's entry point is k7.open, as the file is opened
    """Opens the recording at `path` (its .mtb) read-only.

    FileNotFoundError where nothing is at the path; k7.RecordingError with the line k7 prints
    for anything else that keeps the recording from being read.
    """
    narrow = os.fsencode(path)
    if b"\0" in narrow:
        raise ValueError("embedded null byte in path")
    return _k7.open_recording(narrow)


def __getattr__(name):
    """k7.dask is imported when first used, so that `import k7` does not import dask."""
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
