"""Melvane K7 recordings in Python, read by the plug-in's own core as the k7 program reads them.

    import k7
    rec = k7.open("S01.mtb")
    band = rec.band(3)
    band.values()      # float32, scans x channels: exactly the values the host receives
    band.values(units="physical")   # float64: mV/km, mV at the sensor, nT (k7 export's CSV)
    band.to_xarray()   # an xarray Dataset with CF attributes (k7._dataset says which)
    band.psd()         # the channels' power spectral densities (Welch), an xarray DataArray
    band.coherence("Ex", "Hy")      # their magnitude-squared coherence
    band.health()      # per channel: saturation, flat runs, mean, drift, rms, mains levels
"""
import os

from . import _k7
from ._k7 import Band, Recording, RecordingError
from ._dataset import band_dataarray as _band_dataarray
from ._dataset import band_dataset as _band_dataset
from ._spectra import band_coherence as _band_coherence
from ._spectra import band_health as _band_health
from ._spectra import band_psd as _band_psd

Band.to_xarray = _band_dataset
Band.to_dataarray = _band_dataarray
Band.psd = _band_psd
Band.coherence = _band_coherence
Band.health = _band_health
Recording.__repr__ = lambda r: f"<k7.Recording {r.path!r}>"
Band.__repr__ = lambda b: f"<k7.Band {b.number}: {b.rate:g} Hz, {' '.join(b.channels)}>"
for _type in (Band, Recording, RecordingError):
    _type.__module__ = __name__

__all__ = ["open", "Recording", "Band", "RecordingError"]


def open(path, stations=None, coil_calibration=None, clock_offset=0):  # noqa: A001
    """Opens the recording at `path` (its .mtb) read-only.

    What k7 export takes beside it, read by the same code and refused in the same words:
    stations, the station table (--stations FILE.csv: the station's position, its declination);
    coil_calibration, the folder of the magnetic sensors' calibrations (--coil-calibration DIR:
    nT in physical units where a sensor's table is flat, the sensor stage of each response);
    clock_offset, whole seconds added to every time the recording gives (--clock-offset: its
    segments, its Datasets' time, inspect()'s times but the host's section). Paths as str,
    bytes or os.PathLike.

    FileNotFoundError where nothing is at the path; k7.RecordingError with the line k7 prints
    for anything else that keeps the recording from being read, and with k7 export's line for
    an offset or a table it refuses.
    """
    narrow = _narrow(path)
    tables = ["" if p is None else _narrow(p) for p in (stations, coil_calibration)]
    return _k7.open_recording(narrow, *tables, clock_offset)


def _narrow(path):
    """A path as the system's bytes, as the core takes it."""
    narrow = os.fsencode(path)
    if b"\0" in narrow:
        raise ValueError("embedded null byte in path")
    return narrow


def __getattr__(name):
    """k7.dask is imported when first used, so that `import k7` does not import dask."""
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
