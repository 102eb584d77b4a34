"""A band's figures of a data-quality report, computed by k7's own code (tools/k7/spectra/): the
power spectral density of every channel and the coherence of two channels by Welch's method, as
xarray DataArrays, and each channel's health as a dict. docs/k7-spectra.md defines each figure.

The Welch parameters are scipy.signal.welch's: window "hann" (periodic), nperseg (by default
chosen from the band's longest segment: the attribute nperseg_rule says how), noverlap nperseg // 2,
detrend "constant", one-sided, scaling "density", average "mean"; the average runs over the
Welch segments of every recording segment at least nperseg long (segments_averaged), the others
left out (segments_left_out, and a note that says so).
"""

ACCOUNT = ("rate", "nperseg", "noverlap", "nfft", "window", "detrend", "scaling", "average",
           "resolution", "enbw_bins", "nperseg_rule", "welch_segments", "note")


def _frequency(parts):
    import xarray
    return xarray.Variable(("frequency",), parts["frequency"],
                           attrs={"units": "Hz", "long_name": "frequency"})


def _attributes(band, parts):
    attributes = {name: parts[name] for name in ACCOUNT}
    attributes["onesided"] = int(parts["onesided"])
    attributes["segments_averaged"] = list(parts["segments_averaged"])
    attributes["segments_left_out"] = list(parts["segments_left_out"])
    attributes["band"] = band.number
    return attributes


def band_psd(band, units="host", nperseg=None):
    """The power spectral density of every channel: a DataArray of dims ("channel", "frequency"),
    float64, in each channel's units squared per Hz (the coordinate "channel_units" along
    "channel": "mV2/Hz", "(mV/km)2/Hz", "nT2/Hz"; the DataArray's own "units" where every channel
    shares one). units: "host" (the values the host receives) or "physical" (as
    band.values(units="physical"); a magnetic channel whose calibration varies with frequency is
    divided by it bin by bin: coordinate "calibrated_per_frequency")."""
    import xarray

    parts = band._psd(units, nperseg)
    attributes = _attributes(band, parts)
    attributes["value_units"] = units
    attributes["long_name"] = "power spectral density (Welch)"
    channel_units = list(parts["units"])
    if len(set(channel_units)) == 1:
        attributes["units"] = channel_units[0]
    coordinates = {
        "channel": ("channel", list(band.channels)),
        "channel_units": ("channel", channel_units),
        "calibrated_per_frequency": ("channel", list(parts["calibrated_per_frequency"])),
        "frequency": _frequency(parts),
    }
    return xarray.DataArray(parts["density"], dims=("channel", "frequency"), coords=coordinates,
                            attrs=attributes, name=f"psd_band{band.number}")


def band_coherence(band, first, second, nperseg=None):
    """The magnitude-squared coherence of two channels named as band.channels names them ("Ex",
    "Hy"): a DataArray along "frequency", units "1", equal to scipy.signal.coherence with the
    same parameters (of the host's values: a scale per channel changes none of it)."""
    import xarray

    parts = band._coherence(first, second, nperseg)
    attributes = _attributes(band, parts)
    attributes.update(units="1", long_name=f"magnitude-squared coherence of {first} and {second}",
                      channels=[first, second])
    return xarray.DataArray(parts["coherence"], dims=("frequency",),
                            coords={"frequency": _frequency(parts)}, attrs=attributes,
                            name=f"coherence_{first}_{second}")


def band_health(band, units="host"):
    """Each channel's health, by its name: samples, saturated (raw counts within 1 % of full
    scale), longest_flat_run (identical consecutive counts within a segment), mean, rms, drift
    (the least-squares slope against the samples' times, per hour; drift_units), units (of mean
    and rms, in `units`), and mains: {frequency in Hz: the density there over its
    neighbourhood's median} for 50 and 60 Hz and their harmonics up to the fifth below the
    band's Nyquist frequency (nperseg: the Welch length they come from)."""
    return band._health(units)
