#!/usr/bin/env python3
"""The program's property lists against Python's plistlib and libplist's
plistutil: files the program writes load in both with the same values, and
files both write read into the program with the same values.

Usage: peers_test.py PLIST_PEER_TOOL PLISTUTIL
"""
import base64
import calendar
import datetime
import json
import math
import os
import plistlib
import subprocess
import sys
import tempfile
import unittest

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "samples")
TOOL = sys.argv[1] if len(sys.argv) > 1 else "plist_peer"
PLISTUTIL = sys.argv[2] if len(sys.argv) > 2 else "plistutil"

# What the tool's "every" dictionary holds, as plistlib gives it back.
EVERY = {
    "integer": -2147483648,
    "integer max": 2147483647,
    "real": -0.125,
    "real big": 1e20,
    "real third": 1.0 / 3,
    "date": datetime.datetime(2024, 2, 29, 13, 5, 9),
    "date old": datetime.datetime(1901, 1, 1),
    "japanese": "日本語のテキスト",
    "markup": "a & b < c > d \"e\" 'f' ]]>",
    "blanks": " \t \n ",
    "line ends": "one\r\ntwo\rthree",
    "empty": "",
    "yes": True,
    "no": False,
    "data": bytes((i * 7) % 256 for i in range(200)),
    "no data": b"",
    "nested": [{"キー": 1, "list": [{}, []]}, "x", 2.5],
    # Ill-formed UTF-8 and characters XML does not allow are written as
    # U+FFFD, in keys and in texts.
    "controls \ufffd": "a\ufffdb\ufffdc\ufffd\x7fd",
    "ill-formed \ufffd": "x\ufffdy\ufffd\ufffd\ufffd\ufffdz\ufffd",
}

SETTINGS = {
    "prefver": [1],
    "setting": ["Safari:ターミナル:Mail & <Notes>:bad\ufffd\ufffd", True, False],
    "hotkey": ["command option F13", True],
}


def run(*args, **kw):
    return subprocess.run(list(args), check=True, capture_output=True, **kw)


def through_plistutil(path, tmp):
    """plistutil reads the file and writes it in its binary form, which keeps
    every value exactly as libplist read it; then it writes that as XML. Gives
    the XML file's path and the values of the binary form."""
    binary = os.path.join(tmp, "via.bin")
    xml = os.path.join(tmp, "via.plist")
    run(PLISTUTIL, "-i", path, "-o", binary, "-f", "bin")
    run(PLISTUTIL, "-i", binary, "-o", xml, "-f", "xml")
    with open(binary, "rb") as f:
        return xml, plistlib.load(f, fmt=plistlib.FMT_BINARY)


def real_text(v):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return "%.17g" % v


def as_program_json(v):
    """A plistlib value in the form the tool's dump prints, after the
    program's rules (integers outside 32 bits are reals)."""
    if isinstance(v, bool):
        return v
    if isinstance(v, int):
        if -2**31 <= v < 2**31:
            return {"integer": v}
        return {"real": real_text(float(v))}
    if isinstance(v, float):
        return {"real": real_text(v)}
    if isinstance(v, datetime.datetime):
        return {"date": calendar.timegm(v.utctimetuple())}
    if isinstance(v, str):
        return {"string": v}
    if isinstance(v, bytes):
        return {"data": base64.b64encode(v).decode()}
    if isinstance(v, dict):
        return {"dict": [[k, as_program_json(x)] for k, x in v.items()]}
    if isinstance(v, list):
        return {"array": [as_program_json(x) for x in v]}
    raise TypeError(type(v))


def unordered(j):
    """Dictionaries compared without regard to their order."""
    if isinstance(j, dict) and "dict" in j:
        return {"dict": {k: unordered(x) for k, x in j["dict"]}}
    if isinstance(j, dict) and "array" in j:
        return {"array": [unordered(x) for x in j["array"]]}
    return j


def program_dump(path):
    out = run(TOOL, "dump", path).stdout
    return json.loads(out)


class ProgramFilesInPeers(unittest.TestCase):
    def check_every(self, loaded, who):
        self.assertEqual(set(loaded), set(EVERY), who)
        for key, expected in EVERY.items():
            if key == "real third":
                # Written to fifteen decimals.
                self.assertAlmostEqual(loaded[key], expected, places=15, msg=who)
            else:
                self.assertEqual(loaded[key], expected, "%s: %s" % (who, key))
                self.assertIs(type(loaded[key]), type(expected), "%s: %s" % (who, key))

    def test_every_kind_of_value(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "every.plist")
            run(TOOL, "every", path)
            with open(path, "rb") as f:
                self.check_every(plistlib.load(f), "plistlib")
            _, via = through_plistutil(path, tmp)
            self.check_every(via, "plistutil")

    def test_settings_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            run(TOOL, "settings", tmp)
            path = os.path.join(tmp, "vesparin", "Vanu", "Vanu.plist")
            with open(path, "rb") as f:
                loaded = plistlib.load(f)
            self.assertEqual(loaded, SETTINGS)
            self.assertEqual(list(loaded), ["prefver", "setting", "hotkey"])
            _, via = through_plistutil(path, tmp)
            self.assertEqual(via, SETTINGS)


class PeerFilesInProgram(unittest.TestCase):
    DOC = {
        "dates": [datetime.datetime(2024, 1, 2, 3, 4, 5), datetime.datetime(1970, 1, 1),
                  datetime.datetime(1969, 7, 20, 20, 17, 40), datetime.datetime(9999, 12, 31)],
        "reals": [0.1, 2.5, -2.5, 1e20, 2.5e-07, 1.5e300, -0.0, 5e-324,
                  1.7976931348623157e308, 123456.789, math.inf, -math.inf, math.nan],
        "integers": [0, -1, 2**31 - 1, -2**31, 2**31, 2**40, -2**40],
        "data": [b"", b"\x00\xff" * 100, "日本".encode()],
        "nested": {"a": {"b": {"c": [[], {}, [{"d": "e"}]]}}},
        "strings": ["", " ", "\t\n", "日本語", "& < > ' \"", "a\r\nb"],
        "flags": [True, False],
    }

    def check(self, path, who):
        """The program reads the file with the values plistlib reads."""
        with open(path, "rb") as f:
            expected = plistlib.load(f)
        self.assertEqual(unordered(program_dump(path)), unordered(as_program_json(expected)), who)
        return expected

    def test_files_plistlib_writes(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "py.plist")
            with open(path, "wb") as f:
                plistlib.dump(self.DOC, f)
            self.check(path, "plistlib")

    def test_files_plistutil_writes(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "py.plist")
            with open(path, "wb") as f:
                plistlib.dump(self.DOC, f)
            xml, _ = through_plistutil(path, tmp)
            with open(xml, "rb") as f:
                self.assertIn(b"<real>+infinity</real>", f.read())
            self.check(xml, "plistutil")

    def test_empty_element_forms(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "empty.plist")
            with open(path, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                        '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
                        '<plist version="1.0"><dict><key>a</key><string/>'
                        '<key>b</key><array/><key>c</key><dict/><key>d</key><data/>'
                        '</dict></plist>\n')
            expected = self.check(path, "handwritten")
            self.assertEqual(expected, {"a": "", "b": [], "c": {}, "d": b""})
            _, via = through_plistutil(path, tmp)
            self.assertEqual(via, expected)


class PeerSamplesInProgram(PeerFilesInProgram):
    """The sample property lists of libplist's and plistlib's own tests
    (samples/README.md), read with the values plistlib reads. The program's
    documented rules apply: integers beyond 32 bits are reals, and the text
    of a "key" or "string" element includes the markup of a comment in it."""

    # Where the program's rules give other values than plistlib.
    OWN_RULES = {
        "libplist/empty_keys.plist": {"": "empty key",
                                      "<!-- comment -->": "empty key with comment"},
    }

    def test_samples(self):
        names = sorted(os.path.join(d, f) for d in ("libplist", "plistlib")
                       for f in os.listdir(os.path.join(SAMPLES, d)))
        self.assertGreaterEqual(len(names), 12)
        for name in names:
            with self.subTest(sample=name):
                path = os.path.join(SAMPLES, name)
                if name in self.OWN_RULES:
                    self.assertEqual(unordered(program_dump(path)),
                                     unordered(as_program_json(self.OWN_RULES[name])))
                else:
                    loaded = self.check(path, name)
                    self.assertIsInstance(loaded, dict)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
