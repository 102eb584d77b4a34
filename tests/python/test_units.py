"""Physical units, the tables k7.open takes as k7 export takes them, and the xarray forms: values
in physical units are the doubles k7 export's CSV holds, bit for bit; the tables and the clock
offset are refused in k7 export's words; the attributes say each channel's unit, what and where
it is, its response as the StationXML has it; a band with an overlap splits into Datasets whose
index rises; the clock offset moves every time."""
import json
import pathlib
import subprocess
import xml.etree.ElementTree as ET

import numpy
import pytest

import k7
from conftest import program

STATIONS = ("station,line,latitude,longitude,elevation,declination,site\n"
            "1203,L12-North,-33.5,151.25,120.5,-2.5,Ridge\n")
# Hx's sensor (2310) flat: nT; Hy's (2311) varying with frequency: the sensor's mV.
FLAT = "frequency,amplitude,phase\n0.1,0.5,0\n100,0.5,0\n"
VARYING = "frequency,amplitude,phase\n0.1,0.02,90\n0.5,0.04,45\n10,0.25,10\n"
NS = "{http://www.fdsn.org/xml/station/1}"


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """A station table for the demo, and coil folders: one flat table, one that varies."""
    d = tmp_path_factory.mktemp("tables")
    (d / "stations.csv").write_text(STATIONS)
    for name, text in (("flat", FLAT), ("varying", VARYING)):
        (d / name).mkdir()
        (d / name / "2310.csv").write_text(text)
        (d / name / "2311.csv").write_text(VARYING)
    return d


def k7_export(*args):
    r = subprocess.run([program("k7"), "export", *map(str, args)], capture_output=True, text=True)
    return r.returncode, r.stderr


def csv_columns(path):
    """The CSV's header names, its times (datetime64[ns]) and its values as the doubles their
    texts read back as (scans x channels)."""
    lines = pathlib.Path(path).read_text().splitlines()
    rows = [line.split(",") for line in lines[1:]]
    times = numpy.array([r[0][:-1] for r in rows], dtype="datetime64[ns]")
    values = numpy.array([[float(v) for v in r[1:]] for r in rows], dtype=numpy.float64)
    return lines[0].split(","), times, values


@pytest.mark.parametrize("coils", [None, "flat", "varying"])
def test_physical_values_are_the_csv_values_bit_for_bit(demo, tables, tmp_path, coils):
    extra = [] if coils is None else ["--coil-calibration", tables / coils]
    assert k7_export(demo, "--to", "csv", "--units", "physical", "--out", tmp_path,
                     "--stations", tables / "stations.csv", *extra) == (0, "")
    rec = k7.open(demo, stations=tables / "stations.csv",
                  coil_calibration=None if coils is None else tables / coils)
    names = {1: "15Hz", 2: "150Hz", 3: "2400Hz", 4: "24kHz", 5: "192kHz"}
    for n, name in names.items():
        band = rec.band(n)
        header, _, expected = csv_columns(tmp_path / f"S01.{name}.csv")
        values = band.values(units="physical")
        assert values.dtype == numpy.float64 and values.shape == expected.shape
        numpy.testing.assert_array_equal(values.view(numpy.uint64), expected.view(numpy.uint64))
        # the CSV's unit of each column is the channel's, and Ex's divisor is 1 (gain 10 and a
        # dipole of 0.1 km): the double of the float's shortest decimal, not the float widened
        attrs = band._channel_attributes("physical")
        assert [h.split("[")[1][:-1] for h in header[1:]] == [a["csv_units"] for a in attrs]
        hz = "nT" if coils == "flat" else "mV at sensor"
        assert [a["csv_units"] for a in attrs] == ["mV/km", "mV/km", hz, "mV at sensor"]
        host = band.values()
        assert host.dtype == numpy.float32
        assert numpy.array_equal(band.values(units="host").view(numpy.uint32),
                                 host.view(numpy.uint32))
        if n == 1:
            assert not numpy.array_equal(values[:, 0], host[:, 0].astype(numpy.float64))


def test_open_refuses_what_k7_export_refuses(demo, tables, tmp_path):
    bad = tmp_path / "bad"
    bad.mkdir()
    (bad / "latitude.csv").write_text("station,latitude,longitude,elevation\n1203,91.5,0,0\n")
    (bad / "coils").mkdir()
    (bad / "coils" / "2310.csv").write_text("frequency,amplitude,phase\n1,1,0\n1,1,0\n")
    (bad / "notafolder").write_text("")
    out = tmp_path / "out"
    out.mkdir()
    cases = [  # k7.open's keywords, k7 export's options
        ({"clock_offset": 1.5}, ["--clock-offset", "1.5"]),
        ({"clock_offset": "ten"}, ["--clock-offset", "ten"]),
        ({"clock_offset": 10 ** 9 + 1}, ["--clock-offset", str(10 ** 9 + 1)]),
        ({"stations": bad / "none.csv"}, ["--stations", bad / "none.csv"]),
        ({"stations": bad}, ["--stations", bad]),
        ({"stations": str(bad / "latitude.csv")}, ["--stations", bad / "latitude.csv"]),
        ({"coil_calibration": bad / "none"}, ["--coil-calibration", bad / "none"]),
        ({"coil_calibration": bad / "notafolder"}, ["--coil-calibration", bad / "notafolder"]),
        ({"coil_calibration": bad / "coils"}, ["--coil-calibration", bad / "coils"]),
    ]
    for keywords, options in cases:
        status, err = k7_export(demo, "--to", "csv", "--out", out, *options)
        assert status == 2 and err.startswith("k7: "), (options, err)
        with pytest.raises(k7.RecordingError) as e:
            k7.open(demo, **keywords)
        assert str(e.value) == err[len("k7: "):].rstrip("\n"), options
    # the offset is checked before the recording, the recording before the tables
    with pytest.raises(k7.RecordingError, match="^--clock-offset"):
        k7.open(tmp_path / "missing.mtb", clock_offset=0.5)
    with pytest.raises(FileNotFoundError):
        k7.open(tmp_path / "missing.mtb", stations=bad / "latitude.csv")
    # a name of units that is neither: ValueError in k7 export's words of --units
    status, err = k7_export(demo, "--to", "csv", "--out", out, "--units", "si")
    rec = k7.open(demo)
    for call in (lambda: rec.band(1).values(units="si"), lambda: rec.band(1).to_xarray(units="si"),
                 lambda: rec.band(1).to_dataarray(units="si")):
        with pytest.raises(ValueError) as e:
            call()
        assert status == 2 and str(e.value) == err[len("k7: "):].rstrip("\n")
    with pytest.raises(ValueError):
        rec.band(1).to_xarray(split="records")


def stationxml_sensitivities(tmp_path, demo, tables, coils):
    """Per channel code of band 1 the InstrumentSensitivity (value, frequency, input units) of
    k7 export's StationXML."""
    out = tmp_path / ("xml-" + coils)
    out.mkdir()
    assert k7_export(demo, "--to", "mseed", "--bands", "1", "--out", out, "--stations",
                     tables / "stations.csv", "--coil-calibration", tables / coils)[0] == 0
    root = ET.parse(out / "S01.xml").getroot()
    found = {}
    for ch in root.iter(NS + "Channel"):
        s = ch.find(NS + "Response/" + NS + "InstrumentSensitivity")
        found[ch.get("code")] = (float(s.findtext(NS + "Value")),
                                 float(s.findtext(NS + "Frequency")),
                                 s.findtext(NS + "InputUnits/" + NS + "Name"),
                                 float(ch.findtext(NS + "Azimuth")))
    return found


@pytest.mark.parametrize("units,coils,expected", [
    ("host", "flat", [("mV", "Ex: electric dipole output at the digitiser's input",
                       "mV at digitiser"),
                      ("mV", "Ey: electric dipole output at the digitiser's input",
                       "mV at digitiser"),
                      ("mV", "Hx: magnetic sensor output at the digitiser's input",
                       "mV at digitiser"),
                      ("mV", "Hy: magnetic sensor output at the digitiser's input",
                       "mV at digitiser")]),
    ("physical", "flat", [("mV/km", "Ex: electric field", "mV/km"),
                          ("mV/km", "Ey: electric field", "mV/km"),
                          ("nT", "Hx: magnetic field", "nT"),
                          ("mV", "Hy: magnetic sensor output at the sensor", "mV at sensor")]),
    ("physical", "varying", [("mV/km", "Ex: electric field", "mV/km"),
                             ("mV/km", "Ey: electric field", "mV/km"),
                             ("mV", "Hx: magnetic sensor output at the sensor", "mV at sensor"),
                             ("mV", "Hy: magnetic sensor output at the sensor", "mV at sensor")]),
])
def test_to_xarray_attributes_for_each_unit(demo, tables, tmp_path, units, coils, expected):
    rec = k7.open(demo, stations=tables / "stations.csv", coil_calibration=tables / coils)
    band = rec.band(1)
    ds = band.to_xarray(units=units)
    values = band.values(units=units)
    assert [(ds[c].attrs["units"], ds[c].attrs["long_name"], ds[c].attrs["csv_units"])
            for c in band.channels] == expected
    for c, name in enumerate(band.channels):
        assert ds[name].dtype == values.dtype
        assert numpy.array_equal(ds[name].values, values[:, c])
    assert ds["time"].attrs == {"standard_name": "time", "long_name": "time of the sample (UTC)",
                                "time_zone": "UTC", "axis": "T"}
    position = {name: (float(ds[name]), ds[name].attrs["standard_name"], ds[name].attrs["units"])
                for name in ("latitude", "longitude", "elevation")}
    assert position == {"latitude": (-33.5, "latitude", "degrees_north"),
                        "longitude": (151.25, "longitude", "degrees_east"),
                        "elevation": (120.5, "height_above_mean_sea_level", "m")}
    assert all(ds[name].dims == () for name in position)
    a = ds.attrs
    assert (a["Conventions"], a["value_units"], a["site"], a["time_monotonic"],
            a["clock_offset"]) == ("CF-1.8", units, "Ridge", 1, 0)
    # sensitivity and response as the StationXML has them; the azimuth from geographic north
    xml = stationxml_sensitivities(tmp_path, demo, tables, coils)
    codes = ["BQ1", "BQ2", "BF1", "BF2"]
    for name, code in zip(band.channels, codes):
        attrs = ds[name].attrs
        assert (attrs["sensitivity"], attrs["sensitivity_frequency"],
                attrs["sensitivity_input_units"], attrs["azimuth"]) == xml[code], name
        stages = attrs["response_stages"].split("; ")
        assert stages[-1] == "mV -> count x 838.8608" and stages[0].startswith(
            xml[code][2] + " -> ")
    hx = ds["Hx"].attrs
    table = numpy.array([[float(v) for v in line.split(",")]
                         for line in (FLAT if coils == "flat" else VARYING).splitlines()[1:]])
    for column, key in enumerate(("calibration_frequency", "calibration_amplitude",
                                  "calibration_phase")):
        numpy.testing.assert_array_equal(hx[key], table[:, column])
    assert "calibration_frequency" not in ds["Ex"].attrs


def test_without_tables_no_position_and_azimuth_as_recorded(demo):
    ds = k7.open(demo).band(1).to_xarray()
    assert not {"latitude", "longitude", "elevation", "depth"} & set(ds.coords)
    assert "site" not in ds.attrs and ds["Ex"].attrs["azimuth"] == 12.5
    # no coil table: the magnetic channels' response starts at the sensor's output
    assert ds["Hx"].attrs["sensitivity_input_units"] == "mV"


@pytest.mark.parametrize("units", ["host", "physical"])
def test_to_dataarray_has_a_channel_dimension(demo, tables, units):
    band = k7.open(demo, stations=tables / "stations.csv",
                   coil_calibration=tables / "flat").band(3)
    da = band.to_dataarray(units=units)
    ds = band.to_xarray(units=units)
    values = band.values(units=units)
    assert da.dims == ("time", "channel") and list(da["channel"].values) == band.channels
    assert da.dtype == values.dtype
    assert numpy.array_equal(da.values.view(numpy.uint8), values.view(numpy.uint8))
    numpy.testing.assert_array_equal(da["time"].values, ds["time"].values)
    assert list(da["channel_units"].values) == [ds[c].attrs["units"] for c in band.channels]
    assert list(da["channel_long_name"].values) == [ds[c].attrs["long_name"]
                                                    for c in band.channels]
    assert float(da["latitude"]) == -33.5 and da["time"].attrs["standard_name"] == "time"
    # one unit for the whole array only where every channel has it
    assert da.attrs.get("units") == ("mV" if units == "host" else None)
    numpy.testing.assert_array_equal(da.sel(channel="Hx").values, ds["Hx"].values)


def test_split_segments_each_rising_where_an_overlap_runs_back(odd):
    band = k7.open(odd).band(2)  # records longer than a second: two segments overlap by 30 s
    whole = band.to_xarray()
    assert whole.attrs["time_monotonic"] == 0 and not whole.indexes["time"].is_monotonic_increasing
    parts = band.to_xarray(split="segments")
    assert [(p.attrs["segment"], p.attrs["first_scan"], p.sizes["time"], p.attrs["segment_flag"])
            for p in parts] == [(n, first, scans, flag)
                                for n, (_, first, scans, flag) in enumerate(band.segments, 1)]
    assert len(parts) == 2
    for part, (start, first, scans, _) in zip(parts, band.segments):
        index = part.indexes["time"]
        assert index.is_unique and index.is_monotonic_increasing
        assert part.attrs["time_monotonic"] == 1 and index[0] == start
        for name in band.channels:
            numpy.testing.assert_array_equal(part[name].values,
                                             whole[name].values[first:first + scans])
        window = part.sel(time=slice(start, start + numpy.timedelta64(10, "s")))
        assert window.sizes["time"] == 10 * 150 + 1
        means = part.resample(time="10s").mean()
        assert means.sizes["time"] == -(-scans // 1500)
        numpy.testing.assert_allclose(means["Ey"].values[0],
                                      part["Ey"].values[:1500].astype(numpy.float64).mean(),
                                      rtol=1e-5, atol=1e-3)
    # a band without an overlap says its index rises
    assert k7.open(odd).band(1).to_xarray().attrs["time_monotonic"] == 1


def inspect_times(document):
    """Every UTC text of an inspect object outside the host's section."""
    found = []

    def walk(node, key=""):
        if isinstance(node, dict):
            for k, v in node.items():
                if k != "host":
                    walk(v, k)
        elif isinstance(node, list):
            for v in node:
                walk(v, key)
        elif isinstance(node, str) and key.endswith("Utc"):
            found.append(node)
    walk(document)
    return found


def test_the_clock_offset_moves_every_time(odd, tmp_path):
    offset = -18
    plain = k7.open(odd)
    moved = k7.open(odd, clock_offset=offset)
    shift = numpy.timedelta64(offset, "s")
    assert k7_export(odd, "--to", "csv", "--out", tmp_path, "--clock-offset", offset)[0] == 0
    for n, name in {1: "15Hz", 2: "150Hz", 3: "2400Hz", 4: "24kHz", 5: "192kHz"}.items():
        a, b = plain.band(n), moved.band(n)
        assert [(s + shift, f, c, g) for s, f, c, g in a.segments] == b.segments
        _, csv_times, _ = csv_columns(tmp_path / f"S01.{name}.csv")
        for ds in [b.to_xarray()] + b.to_xarray(split="segments"):
            assert ds.attrs["clock_offset"] == offset
        numpy.testing.assert_array_equal(b.to_xarray()["time"].values, csv_times)
        numpy.testing.assert_array_equal(b.to_dataarray()["time"].values, csv_times)
        numpy.testing.assert_array_equal(
            numpy.concatenate([p["time"].values for p in b.to_xarray(split="segments")]),
            csv_times)
        numpy.testing.assert_array_equal(a.to_xarray()["time"].values + shift, csv_times)
    r = subprocess.run([program("k7"), "inspect", "--json", "--clock-offset", str(offset), odd],
                       capture_output=True)
    expected = json.loads(r.stdout)["recordings"][0]
    assert moved.inspect() == expected
    assert inspect_times(moved.inspect()) != inspect_times(plain.inspect())
    assert moved.inspect()["host"] == plain.inspect()["host"]


def test_tables_take_path_objects_bytes_and_text(demo, tables):
    for stations in (tables / "stations.csv", str(tables / "stations.csv"),
                     bytes(tables / "stations.csv")):
        ds = k7.open(demo, stations=stations).band(1).to_xarray()
        assert float(ds["latitude"]) == -33.5
    # a table without the recording's row: no position
    other = tables / "other.csv"
    other.write_text("station,latitude,longitude,elevation\n7,1,2,3\n")
    assert "latitude" not in k7.open(demo, stations=other).band(1).to_xarray().coords
