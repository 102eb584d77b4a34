"""A band as an xarray Dataset: one variable per channel, each a view of the one values array.

xarray is imported at the first Dataset, not with k7 (it imports dask where dask is installed)."""


def band_dataset(band):
    """The band's Dataset: a variable per channel (named Ex, Ey, Hx, Hy, Hz), a "time" coordinate
    (datetime64[ns]: sample i of a segment at its start + i / rate), and the attributes the
    exports give the channels and the recording."""
    import xarray

    values, times, segments = band._dataset_parts()
    time = times.view("datetime64[ns]")
    data = {}
    for column, (name, attributes) in enumerate(zip(band.channels, band._channel_attributes())):
        data[name] = xarray.Variable(("time",), values[:, column], attrs=attributes)
    attributes = band._recording_attributes()
    attributes["segments"] = len(segments)
    return xarray.Dataset(data, coords={"time": ("time", time)}, attrs=attributes)
