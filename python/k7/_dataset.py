"""A band as xarray objects, with CF attributes: a Dataset with one variable per channel, each a
view of the one values array, or one Dataset per segment; a DataArray with a "channel" dimension.

xarray is imported at the first Dataset, not with k7 (it imports dask where dask is installed).

What the attributes say (the README's table lists them):
  each channel   units (UDUNITS: "mV", "mV/km", "nT"), long_name ("Ex: electric field"), csv_units
                 (the unit as k7's CSV names it), azimuth, dipole_length or sensor_serial, gain,
                 and where the gain is known its response as the StationXML has it: sensitivity
                 (counts per unit of its input, sensitivity_input_units, at
                 sensitivity_frequency), response_stages, and for a calibrated sensor
                 calibration_frequency, calibration_amplitude, calibration_phase
  time           standard_name "time", long_name, time_zone "UTC", axis "T"
  position       latitude, longitude, elevation (and depth) as scalar coordinates, with their CF
                 standard names and units, where the station table has the recording's row
  the Dataset    Conventions, rate, band, station, line, path, segments, clock_offset,
                 value_units ("host" or "physical"), site (the station table's), time_monotonic: 1 where the time index rises from each
                 sample to the next, 0 where it does not (a segment that starts before the one
                 before it ended: the index then repeats times and runs back, and
                 split="segments" gives Datasets that each rise)
"""

CONVENTIONS = "CF-1.8"
SPLITS = (None, "segments")

TIME_ATTRIBUTES = {"standard_name": "time", "long_name": "time of the sample (UTC)",
                   "time_zone": "UTC", "axis": "T"}

# The station table's columns as CF scalar coordinates: name, standard name, units, and more.
POSITION = (
    ("latitude", {"standard_name": "latitude", "long_name": "station latitude (WGS 84)",
                  "units": "degrees_north"}),
    ("longitude", {"standard_name": "longitude", "long_name": "station longitude (WGS 84)",
                   "units": "degrees_east"}),
    ("elevation", {"standard_name": "height_above_mean_sea_level",
                   "long_name": "station elevation above sea level", "units": "m",
                   "positive": "up"}),
    ("depth", {"standard_name": "depth", "long_name": "depth of the sensors below the surface",
               "units": "m", "positive": "down"}),
)


def _check(split):
    """A name of units is checked by the band's read, in k7 export's words of --units."""
    if split not in SPLITS:
        raise ValueError(f"split: None or 'segments', not {split!r}")


def _position_coordinates(band):
    """The station's position as scalar coordinates, none where the station table gives none."""
    position = band._position() if hasattr(band, "_position") else None
    if position is None:
        return {}, {}
    coords = {name: ((), position[name], dict(attributes)) for name, attributes in POSITION}
    extra = {"site": position["site"]} if "site" in position else {}
    return coords, extra


def _rises(times):
    """Whether every time of the index lies after the one before it."""
    import numpy
    return bool(numpy.all(times[1:] > times[:-1]))


def _parts(band, units):
    values, times, segments = band._dataset_parts(units)
    time = times.view("datetime64[ns]")
    attributes = band._recording_attributes()
    attributes["Conventions"] = CONVENTIONS
    attributes["value_units"] = units
    attributes["segments"] = len(segments)
    coords, extra = _position_coordinates(band)
    attributes.update(extra)
    return values, time, segments, attributes, coords


def _dataset(band, values, time, attributes, coords, channel_attributes):
    import xarray

    data = {}
    for column, (name, attrs) in enumerate(zip(band.channels, channel_attributes)):
        data[name] = xarray.Variable(("time",), values[:, column], attrs=dict(attrs))
    coordinates = {"time": xarray.Variable(("time",), time, attrs=dict(TIME_ATTRIBUTES))}
    for name, (dims, value, attrs) in coords.items():
        coordinates[name] = xarray.Variable(dims, value, attrs=attrs)
    attrs = dict(attributes)
    attrs["time_monotonic"] = int(_rises(time))
    return xarray.Dataset(data, coords=coordinates, attrs=attrs)


def band_dataset(band, units="host", split=None):
    """The band's Dataset: a variable per channel (named Ex, Ey, Hx, Hy, Hz), a "time" coordinate
    (datetime64[ns], UTC: sample i of a segment at its start + i / rate), the station's position
    as scalar coordinates where the station table gives it, and CF attributes (units,
    long_name, the channel's sensitivity and response; the module's docstring lists them).

    units: "host" (float32, the values the host receives, mV at the digitiser's input) or
    "physical" (float64, as band.values(units="physical") gives them).
    split: None, one Dataset of the whole band (its attribute time_monotonic is 0 where an
    overlap makes the index run back); "segments", a list of Datasets, one per segment, in
    order, each with a rising index, and the attributes segment (its number, from 1),
    segment_flag and first_scan (where its samples begin in the band's values).
    """
    _check(split)
    values, time, segments, attributes, coords = _parts(band, units)
    channel_attributes = band._channel_attributes(units)
    if split is None:
        return _dataset(band, values, time, attributes, coords, channel_attributes)
    datasets = []
    for number, (_, first, scans, flag) in enumerate(segments, start=1):
        attrs = dict(attributes, segment=number, segment_flag=flag, first_scan=first)
        datasets.append(_dataset(band, values[first:first + scans], time[first:first + scans],
                                 attrs, coords, channel_attributes))
    return datasets


def band_dataarray(band, units="host"):
    """The band as one DataArray, dims ("time", "channel"): the values array itself, the channel
    names as the "channel" coordinate and each channel's units and long name as the coordinates
    "channel_units" and "channel_long_name" along it. Its own "units" and "long_name" are set
    where every channel shares one unit (the host's mV; not in physical units, where electric
    and magnetic channels differ)."""
    import xarray

    values, time, segments, attributes, coords = _parts(band, units)
    channel_attributes = band._channel_attributes(units)
    coordinates = {
        "time": xarray.Variable(("time",), time, attrs=dict(TIME_ATTRIBUTES)),
        "channel": ("channel", list(band.channels)),
        "channel_units": ("channel", [a["units"] for a in channel_attributes]),
        "channel_long_name": ("channel", [a["long_name"] for a in channel_attributes]),
    }
    for name, (dims, value, attrs) in coords.items():
        coordinates[name] = xarray.Variable(dims, value, attrs=attrs)
    attrs = dict(attributes)
    attrs["time_monotonic"] = int(_rises(time))
    if len({a["units"] for a in channel_attributes}) == 1 and channel_attributes:
        attrs["units"] = channel_attributes[0]["units"]
        attrs["long_name"] = "band %d (%g Hz): %s" % (
            attrs["band"], attrs["rate"], ", ".join(a["long_name"] for a in channel_attributes))
    return xarray.DataArray(values, dims=("time", "channel"), coords=coordinates, attrs=attrs,
                            name=f"band{attrs['band']}")
