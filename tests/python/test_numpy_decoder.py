"""The benchmark's numpy decoder (bench/python/numpy_decoder.py) against band.values().

The benchmark measures values() against this decoder and checks that both give the same array
for the bench recording; here both are held to each other, bit for bit, on band files that end
in every way a band can end, with boundary records among regular ones, and with the scans each
should deliver written down beside the case.
"""
import pathlib
import sys

import numpy
import pytest

import k7
from conftest import synth

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench" / "python"))
import numpy_decoder  # noqa: E402

# (name, k7synth options for band file 1 (band 5), channels, scans band 5 delivers)
CASES = [
    ("whole", ["--records", "6", "--scans", "7"], 4, 42),
    ("boundaries of other sizes", ["--records", "6", "--scans", "7", "--boundary", "2:3:1",
                                   "--boundary", "4:0:0"], 4, 31),
    ("a boundary of the regular size", ["--records", "6", "--scans", "7",
                                        "--patch", "1:2:nominalScanCount=99",
                                        "--patch", "1:2:recordIndex=-1"], 4, 42),
    ("recordIndex breaks the sequence", ["--records", "6", "--scans", "7",
                                         "--patch", "1:3:recordIndex=9"], 4, 21),
    ("channelCount 200 reads -56", ["--records", "6", "--scans", "7",
                                    "--patch", "1:2:channelCount=200"], 4, 14),
    ("a data block cut short", ["--records", "6", "--scans", "7", "--cut", "1:10"], 4, 35),
    ("a header cut short", ["--records", "6", "--scans", "7", "--truncate", "1:30"], 4, 0),
    ("an empty file", ["--records", "6", "--scans", "7", "--truncate", "1:0"], 4, 0),
    ("a scanCount unlike nominal is a boundary", ["--channels", "2", "--records", "5",
                                                  "--scans", "5",
                                                  "--patch", "1:1:scanCount=9"], 2, 5),
    ("scanCount below 0 is an empty block", ["--records", "5", "--scans", "5",
                                             "--patch", "1:1:scanCount=-3",
                                             "--patch", "1:1:nominalScanCount=-3"], 4, 20),
    # Past the first checks of a run (64 records, then 128): a boundary inside the run, a
    # channelCount that ends it further on.
    ("a long run ended late", ["--records", "400", "--scans", "3",
                               "--patch", "1:300:recordIndex=-1",
                               "--patch", "1:300:nominalScanCount=5",
                               "--patch", "1:333:channelCount=3"], 4, 999),
    ("one channel", ["--channels", "1", "--records", "9", "--scans", "4",
                     "--boundary", "5:2:1"], 1, 34),
]


@pytest.mark.parametrize("options,channels,scans", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
@pytest.mark.parametrize("by_record", [False, True], ids=["runs", "by record"])
def test_decoder_gives_values_bit_for_bit(tmp_path, options, channels, scans, by_record):
    recording = synth(tmp_path, "--content", "random", *options)
    values = k7.open(recording).band(5).values()
    decoded = numpy_decoder.decode_values(recording.with_suffix(".RTS1"), channels, by_record)
    assert decoded.dtype == numpy.float32
    assert decoded.shape == (scans, channels)
    assert values.shape == (scans, channels)
    assert numpy.array_equal(decoded.view(numpy.uint32), values.view(numpy.uint32))


def test_conversion_of_single_words(tmp_path):
    """Words of the conversion's edges, each a whole band of one value: the top byte ignored,
    both ends of full scale, the smallest steps."""
    words = {0x00000001: 0.0011920928955078125, 0x00FFFFFF: -0.0011920928955078125,
             0x00800000: -10000.0, 0x007FFFFF: 9999.9990234375, 0x00400000: 5000.0,
             0xFF000001: 0.0011920928955078125, 0x12345678: 4088.88818359375, 0x00000000: 0.0}
    for word, value in words.items():
        folder = tmp_path / f"{word:08x}"
        recording = synth(folder, "--records", "2", "--scans", "3", "--content",
                          f"const:0x{word:08X}")
        decoded = numpy_decoder.decode_values(recording.with_suffix(".RTS1"), 4)
        assert decoded.shape == (6, 4)
        assert numpy.all(decoded.view(numpy.uint32) ==
                         numpy.array([value], dtype=numpy.float32).view(numpy.uint32)), hex(word)
