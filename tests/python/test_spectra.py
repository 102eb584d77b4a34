"""The figures of a data-quality report against their references: every density and coherence
equal to scipy.signal.welch and scipy.signal.coherence on the same samples (band.values(...),
segment by segment, a recording segment shorter than a Welch segment left out) with the same
parameters; a sine's power where it belongs; the coherence of copies and of independent noises;
the units; and each channel's health against numpy on the same samples."""
import concurrent.futures

import numpy
import pytest
import scipy.signal

import k7
from conftest import synth

RATE = 2400.0         # band 3
RULE_NPERSEG = 16384  # 60 s of band 3: the largest power of two not above 144000 / 8
BIN = RATE / RULE_NPERSEG
AMPLITUDE = 2000.0    # the sine's peak, mV at the digitiser
# Ey and Hx hold one noise (salt 7), Hx at twice Ey's amplitude; Hy an independent one (salt 9).
NOISES = ["--channel-content", "2:noise:500:7", "--channel-content", "3:noise:1000:7",
          "--channel-content", "4:noise:800:9"]
FLAT = "frequency,amplitude,phase\n0.1,0.5,0\n100,0.5,0\n"
VARYING = "frequency,amplitude,phase\n0.1,0.02,90\n0.5,0.04,45\n10,0.25,10\n"
FULL_SCALE = 2 ** 23 - 1


def one_band(folder, *content):
    """60 s of band 3 alone, in one segment."""
    return synth(folder, "--bands", "3", "--records", "60", *content)


@pytest.fixture(scope="module")
def sines(tmp_path_factory):
    """Per sine frequency (on bin 512 of the rule's length; half way to the next bin) a recording
    with that sine in Ex and the noises in the others."""
    made = {}
    for name, frequency in (("on", 512 * BIN), ("between", 512.5 * BIN)):
        made[name] = one_band(tmp_path_factory.mktemp(name), "--channel-content",
                              f"1:sine:{AMPLITUDE:g}:{frequency!r}", *NOISES)
    return made


@pytest.fixture(scope="module")
def noises(tmp_path_factory):
    """Noise in every channel (Ex of a salt of its own), in two segments: a boundary record of
    half a second opens the second after a second's gap."""
    return one_band(tmp_path_factory.mktemp("noises"), "--boundary", "30:1200:1:2400",
                    "--channel-content", "1:noise:300:11", *NOISES)


@pytest.fixture(scope="module")
def coils(tmp_path_factory):
    """Coil folders for the demo's sensors (Hx 2310, Hy 2311): Hx flat, Hy varying; both
    varying."""
    d = tmp_path_factory.mktemp("coils")
    for name, hx in (("flat", FLAT), ("varying", VARYING)):
        (d / name).mkdir()
        (d / name / "2310.csv").write_text(hx)
        (d / name / "2311.csv").write_text(VARYING)
    return d




def segment_slices(band):
    return [(first, scans) for _, first, scans, _ in band.segments]


def welch_segments(scans, nperseg):
    step = nperseg - nperseg // 2
    return 0 if scans < nperseg else (scans - nperseg) // step + 1


def reference_density(values, segments, nperseg, fs):
    """scipy.signal.welch of every segment at least nperseg long, in float64, weighted by its
    Welch segments: (frequencies, channels x bins, Welch segments in all)."""
    total, weight, f = 0.0, 0, None
    for first, scans in segments:
        k = welch_segments(scans, nperseg)
        if k == 0:
            continue
        x = values[first:first + scans].astype(numpy.float64)
        f, p = scipy.signal.welch(x.T, fs=fs, window="hann", nperseg=nperseg, detrend="constant",
                                  scaling="density", average="mean")
        total, weight = total + k * p, weight + k
    return f, (total / weight if weight else None), weight


def reference_coherence(values, segments, a, b, nperseg, fs):
    """scipy.signal.coherence where the band is one segment; else |Pab|^2 / (Paa Pbb) of
    scipy's welch and csd weighted as above."""
    long_enough = [(first, scans) for first, scans in segments if scans >= nperseg]
    x = values.astype(numpy.float64)
    if len(long_enough) == 1:
        first, scans = long_enough[0]
        return scipy.signal.coherence(x[first:first + scans, a], x[first:first + scans, b], fs=fs,
                                      window="hann", nperseg=nperseg)[1]
    saa = sbb = sab = 0.0
    for first, scans in long_enough:
        k = welch_segments(scans, nperseg)
        xa, xb = x[first:first + scans, a], x[first:first + scans, b]
        saa = saa + k * scipy.signal.welch(xa, fs=fs, nperseg=nperseg)[1]
        sbb = sbb + k * scipy.signal.welch(xb, fs=fs, nperseg=nperseg)[1]
        sab = sab + k * scipy.signal.csd(xa, xb, fs=fs, nperseg=nperseg)[1]
    return numpy.abs(sab) ** 2 / saa / sbb


def assert_close_to_reference(ours, reference, what, largest=None):
    """Single-precision transforms against scipy's double ones: within 1e-5 relative wherever the
    reference holds at least 1e-3 of its channel's largest density (`largest`, by default the
    reference's), and within 1e-6 of that largest density everywhere."""
    assert ours.shape == reference.shape, what
    assert numpy.array_equal(numpy.isnan(ours), numpy.isnan(reference)), what
    known = ~numpy.isnan(reference)
    if largest is None:
        largest = numpy.nanmax(reference, axis=-1, keepdims=True)
    broad = numpy.broadcast_to(largest, reference.shape)
    large = known & (reference >= 1e-3 * broad)
    assert large.any(), what
    relative = numpy.abs(ours[large] - reference[large]) / reference[large]
    assert relative.max() <= 1e-5, (what, relative.max())
    absolute = numpy.abs(ours[known] - reference[known]) / broad[known]
    assert absolute.max() <= 1e-6, (what, absolute.max())


CALIBRATED = {"flat": [False, False, False, True], "varying": [False, False, True, True]}


def calibration_squares(table, frequency):
    """The squared amplitude of a coil table at each frequency, interpolated linearly in log
    frequency and log amplitude; NaN outside the table."""
    rows = numpy.array([[float(v) for v in line.split(",")] for line in table.splitlines()[1:]])
    f, a = rows[:, 0], rows[:, 1]
    with numpy.errstate(divide="ignore"):
        inside = (frequency >= f[0]) & (frequency <= f[-1])
        amplitude = numpy.exp(numpy.interp(numpy.log(numpy.where(inside, frequency, f[0])),
                                           numpy.log(f), numpy.log(a)))
    return numpy.where(inside, amplitude ** 2, numpy.nan)


# (recording, band, units, coil folder, nperseg): None is the rule's length.
DENSITY_CASES = [
    ("demo", 1, "host", None, None),
    ("demo", 2, "host", None, None),
    ("demo", 3, "host", None, None),
    ("demo", 4, "host", None, None),
    ("demo", 5, "host", None, None),
    ("demo", 3, "host", None, 24000),   # segment 2 (22,800 samples) left out
    ("demo", 2, "host", None, 1001),    # an odd length: the last bin is doubled too
    ("demo", 1, "physical", None, None),
    ("demo", 1, "physical", "flat", None),
    ("demo", 1, "physical", "varying", None),
    ("demo", 3, "physical", "varying", None),
    ("odd", 2, "host", None, None),     # two segments that overlap
    ("odd", 4, "physical", "flat", None),  # two segments with a gap
    ("on", 3, "host", None, None),
    ("between", 3, "physical", None, 4096),
    ("noises", 3, "host", None, None),
]


@pytest.mark.parametrize("recording, number, units, coil, nperseg", DENSITY_CASES)
def test_density_is_scipys_welch_of_the_segments(demo, odd, sines, noises, coils, recording,
                                                 number, units, coil, nperseg):
    path = {"demo": demo, "odd": odd, "noises": noises, **sines}[recording]
    rec = k7.open(path, coil_calibration=None if coil is None else coils / coil)
    band = rec.band(number)
    psd = band.psd(units=units, nperseg=nperseg)
    n = psd.attrs["nperseg"]
    segments = segment_slices(band)
    if nperseg is None:
        longest = max(scans for _, scans in segments)
        assert n == max(256, 2 ** int(numpy.log2(min(longest // 8, 65536)))) and n <= longest
    else:
        assert n == nperseg
    assert (psd.attrs["noverlap"], psd.attrs["window"], psd.attrs["detrend"],
            psd.attrs["scaling"], psd.attrs["average"]) == (n // 2, "hann", "constant",
                                                            "density", "mean")
    values = band.values(units=units)
    f, expected, weight = reference_density(values, segments, n, band.rate)
    assert psd.attrs["welch_segments"] == weight
    left_out = [i for i, (_, scans) in enumerate(segments, start=1) if scans < n]
    assert psd.attrs["segments_left_out"] == left_out
    assert psd.attrs["segments_averaged"] == [i for i in range(1, len(segments) + 1)
                                              if i not in left_out]
    for i in left_out:
        assert f"segment {i} (" in psd.attrs["note"] and "left out" in psd.attrs["note"]
    numpy.testing.assert_array_equal(psd.frequency.values, f)
    assert psd.frequency.attrs["units"] == "Hz" and psd.dims == ("channel", "frequency")
    assert list(psd.channel.values) == band.channels
    calibrated = CALIBRATED.get(coil, [False] * 4) if units == "physical" else [False] * 4
    assert list(psd.calibrated_per_frequency.values) == calibrated
    # A channel divided by its calibration bin by bin is compared as it was before: its
    # density times the calibration's squared amplitude, NaN outside the table.
    ours = psd.values.copy()
    largest = numpy.nanmax(expected, axis=-1, keepdims=True)
    for c, table in ((2, FLAT if coil == "flat" else VARYING), (3, VARYING)):
        if calibrated[c]:
            squares = calibration_squares(table, f)
            ours[c] = ours[c] * squares
            expected[c] = numpy.where(numpy.isnan(squares), numpy.nan, expected[c])
    assert_close_to_reference(ours, expected, (recording, number, units, coil, nperseg), largest)


def test_units_of_the_densities(demo, coils):
    cases = [  # units, coil folder, each channel's unit, the DataArray's own units
        ("host", None, ["mV2/Hz"] * 4, "mV2/Hz"),
        ("physical", None, ["(mV/km)2/Hz"] * 2 + ["mV2/Hz"] * 2, None),
        ("physical", "flat", ["(mV/km)2/Hz"] * 2 + ["nT2/Hz"] * 2, None),
        ("physical", "varying", ["(mV/km)2/Hz"] * 2 + ["nT2/Hz"] * 2, None),
    ]
    for units, coil, channel_units, own in cases:
        rec = k7.open(demo, coil_calibration=None if coil is None else coils / coil)
        psd = rec.band(1).psd(units=units)
        assert list(psd.channel_units.values) == channel_units, (units, coil)
        assert psd.attrs.get("units") == own, (units, coil)
        assert psd.attrs["value_units"] == units


@pytest.mark.parametrize("where", ["on", "between"])
def test_a_sines_power_lies_in_its_bins(sines, where):
    band = k7.open(sines[where]).band(3)
    psd = band.psd()
    assert psd.attrs["nperseg"] == RULE_NPERSEG and psd.attrs["resolution"] == BIN
    ex = psd.sel(channel="Ex").values
    peak = int(numpy.argmax(ex))
    expected_bins = {"on": {512}, "between": {512, 513}}[where]
    assert peak in expected_bins
    power = AMPLITUDE ** 2 / 2
    # The peak's bins: the density integrated over them is the sine's power, A^2 / 2.
    around = ex[peak - 6:peak + 7].sum() * BIN
    assert abs(around - power) <= 0.01 * power, around
    if where == "on":
        # On a bin, the peak bin alone over the Hann window's equivalent noise bandwidth.
        enbw = psd.attrs["enbw_bins"]
        assert abs(enbw - 1.5) < 1e-3
        assert abs(ex[peak] * BIN * enbw - power) <= 0.01 * power


def test_coherence_is_scipys(sines, noises):
    cases = [  # recording, band, pair, nperseg
        (sines["on"], 3, ("Ex", "Hy"), None),
        (sines["between"], 3, ("Ey", "Hx"), 2048),
        (noises, 3, ("Ex", "Hy"), None),
        (noises, 3, ("Ey", "Hx"), 3000),
        (noises, 3, ("Hy", "Ey"), 40000),  # the second segment left out
    ]
    for path, number, (a, b), nperseg in cases:
        band = k7.open(path).band(number)
        coherence = band.coherence(a, b, nperseg=nperseg)
        n = coherence.attrs["nperseg"]
        assert coherence.attrs["units"] == "1" and coherence.dims == ("frequency",)
        assert coherence.attrs["channels"] == [a, b]
        values = band.values()
        ia, ib = band.channels.index(a), band.channels.index(b)
        segments = segment_slices(band)
        with numpy.errstate(invalid="ignore"):  # scipy's 0 / 0 where a channel has no power
            expected = reference_coherence(values, segments, ia, ib, n, band.rate)
        # Where a channel holds next to no power (a sine's channel between its lines, the bin
        # of the removed mean) the ratio is rounding in either precision: compared where both
        # densities hold at least 1e-3 of their largest, and NaN only where one is negligible.
        density = reference_density(values, segments, n, band.rate)[1][[ia, ib]]
        large = numpy.all(density >= 1e-3 * density.max(axis=1, keepdims=True), axis=0)
        assert large.any(), (path, number, a, b)
        assert not numpy.isnan(coherence.values[large]).any()
        difference = numpy.abs(coherence.values[large] - expected[large])
        assert difference.max() <= 1e-5, (path, number, a, b, difference.max())


def test_coherence_of_copies_and_of_independent_noises(sines):
    band = k7.open(sines["on"]).band(3)
    copies = band.coherence("Ey", "Hx")       # one noise, Hx at twice Ey's amplitude
    assert copies.values.min() >= 0.99
    independent = band.coherence("Ey", "Hy")  # noises of other salts
    assert independent.values.mean() < 0.1
    assert band.coherence("Hx", "Ey").values.min() >= 0.99


def test_figures_from_threads_are_those_of_one_thread(demo):
    """The FFT plans are the module's one cache: bands transformed at once on several threads
    give what one thread gives, bit for bit."""
    rec = k7.open(demo)
    jobs = [(n, nperseg) for n in (2, 3, 4, 5) for nperseg in (None, 512, 1000)]
    alone = [rec.band(n).psd(nperseg=nperseg).values for n, nperseg in jobs]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda job: rec.band(job[0]).psd(nperseg=job[1]).values, jobs))
    for a, b in zip(alone, together):
        assert numpy.array_equal(a.view(numpy.uint64), b.view(numpy.uint64))


def test_refused_arguments(demo):
    band = k7.open(demo).band(1)
    for nperseg, error in ((1, ValueError), (0, ValueError), (2 ** 24 + 1, ValueError),
                           (-5, ValueError), (True, TypeError), (256.0, TypeError),
                           ("256", TypeError)):
        with pytest.raises(error, match="^nperseg: None or a whole number of 2 to 16,777,216"):
            band.psd(nperseg=nperseg)
        with pytest.raises(error, match="^nperseg"):
            band.coherence("Ex", "Hy", nperseg=nperseg)
    with pytest.raises(ValueError, match="^channel Hz: the band's channels are Ex, Ey, Hx, Hy$"):
        band.coherence("Ex", "Hz")
    for call in (lambda: band.psd(units="si"), lambda: band.health(units="si")):
        with pytest.raises(ValueError, match="units"):
            call()


def test_a_band_shorter_than_every_welch_segment(demo):
    band = k7.open(demo).band(3)
    psd = band.psd(nperseg=30000)
    assert psd.attrs["welch_segments"] == 0 and psd.attrs["segments_left_out"] == [1, 2]
    assert psd.attrs["segments_averaged"] == []
    assert numpy.isnan(psd.values).all() and psd.sizes["frequency"] == 15001
    assert psd.attrs["note"] == (
        "segment 1 (24,000 samples) is shorter than one Welch segment (30,000 samples) and "
        "left out; segment 2 (22,800 samples) is shorter than one Welch segment (30,000 "
        "samples) and left out")


def flat_run(counts):
    """The most consecutive equal elements of a 1-D array."""
    if counts.size == 0:
        return 0
    change = numpy.flatnonzero(numpy.diff(counts) != 0)
    edges = numpy.concatenate(([-1], change, [counts.size - 1]))
    return int(numpy.diff(edges).max())


def mains_levels(density, resolution, nyquist_bin):
    """The definition of the mains levels, on a density per bin."""
    levels = {}
    for f in sorted({m * k for m in (50.0, 60.0) for k in range(1, 6)}):
        b = int(round(f / resolution))
        if b - 12 < 1 or b + 12 > nyquist_bin:
            continue
        peak = density[b - 1:b + 2].max()
        around = numpy.concatenate((density[b - 12:b - 2], density[b + 3:b + 13]))
        with numpy.errstate(invalid="ignore"):  # a constant channel: 0 / 0
            levels[f] = peak / numpy.median(around)
    return levels


@pytest.fixture(scope="module")
def saturating(tmp_path_factory):
    """Records shorter and longer than a second (gaps, an overlap), Ex a count at the threshold
    of saturation, Ey one below it, Hx negative full scale, Hy noise up to 99.9 % of full
    scale; and one band of a 50 Hz sine in Ex, noises in the others."""
    folder = tmp_path_factory.mktemp("saturating")
    odd = synth(folder, "--preset", "odd-records", "--channel-content", "1:const:0x007EB851",
                "--channel-content", "2:const:0x007EB850", "--channel-content", "3:const:0x00800000",
                "--channel-content", "4:noise:9990:3", name="SAT")
    mains = one_band(tmp_path_factory.mktemp("mains"), "--channel-content", "1:sine:100:50",
                     *NOISES)
    return odd, mains


@pytest.mark.parametrize("units", ["host", "physical"])
def test_health_is_numpys(demo, saturating, units):
    odd, mains = saturating
    for path in (demo, odd, mains):
        rec = k7.open(path)
        for number in range(1, 6):
            band = rec.band(number)
            if not band.segments or sum(s[2] for s in band.segments) == 0:
                continue
            health = band.health(units=units)
            values = band.values(units=units).astype(numpy.float64)
            # A channel whose divisor is exactly 1 enters the figures as the host's float itself,
            # where its physical value is the float's shortest text read back (the ninth digit
            # apart): the reference takes the same.
            host = band.values(units="host").astype(numpy.float64)
            same = numpy.all(numpy.isclose(values, host, rtol=1e-7, atol=0), axis=0)
            values[:, same] = host[:, same]
            counts = band.counts()
            time = band.to_xarray().time.values.astype(numpy.int64)
            seconds = (time - time[0]) / 1e9
            psd = band.psd(units=units)
            attributes = band._channel_attributes(units)
            segments = segment_slices(band)
            for c, name in enumerate(band.channels):
                h = health[name]
                x = values[:, c]
                what = (path.name, number, name, units)
                assert h["samples"] == x.size, what
                assert h["saturated"] == int(numpy.sum(numpy.abs(counts[:, c]) >=
                                                       0.99 * FULL_SCALE)), what
                assert h["longest_flat_run"] == max(
                    flat_run(counts[first:first + scans, c]) for first, scans in segments), what
                assert h["mean"] == pytest.approx(x.mean(), rel=1e-9, abs=1e-9 * abs(x).max())
                assert h["rms"] == pytest.approx(numpy.sqrt(numpy.mean(x * x)), rel=1e-9)
                slope = numpy.polyfit(seconds, x, 1)[0] * 3600
                scale = abs(x).max() / max(seconds[-1], 1e-9) * 3600
                assert h["drift"] == pytest.approx(slope, rel=1e-6, abs=1e-9 * scale), what
                assert h["units"] == attributes[c]["units"] and h["drift_units"] == \
                    attributes[c]["units"] + "/h"
                expected = mains_levels(psd.values[c], psd.attrs["resolution"],
                                        psd.sizes["frequency"] - 1)
                assert list(h["mains"]) == list(expected), what
                for f, level in expected.items():
                    assert h["mains"][f] == pytest.approx(level, rel=1e-5, nan_ok=True), what


def test_saturation_flat_runs_and_mains_where_they_are(saturating):
    odd, mains = saturating
    band = k7.open(odd).band(3)
    health = band.health()
    scans = sum(s[2] for s in band.segments)
    longest = max(s[2] for s in band.segments)
    assert [health[c]["saturated"] for c in ("Ex", "Ey", "Hx")] == [scans, 0, scans]
    assert 0 < health["Hy"]["saturated"] < scans // 50  # |value| >= 9900 of noise up to 9990
    assert [health[c]["longest_flat_run"] for c in ("Ex", "Ey", "Hx")] == [longest] * 3
    assert health["Hy"]["longest_flat_run"] < 5
    assert health["Ex"]["drift"] == 0.0 and health["Ex"]["rms"] == health["Ex"]["mean"]
    line = k7.open(mains).band(3).health()
    assert line["Ex"]["mains"][50.0] > 1e3
    for name in ("Ey", "Hx", "Hy"):
        assert all(0.1 < level < 10 for level in line[name]["mains"].values()), line[name]
    # band 2 (150 Hz) reaches 50 and 60 Hz only; band 1 (15 Hz) none
    rec = k7.open(odd)
    assert list(rec.band(2).health()["Ex"]["mains"]) == [50.0, 60.0]
    assert rec.band(1).health()["Ex"]["mains"] == {}
