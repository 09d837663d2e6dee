#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ (run it again after changing an input format).

Each seed is one interesting input in the target's format; the fuzzers grow their own corpora
from these in build/fuzz, and the replay tests run exactly these files.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# fuzz_parse: a mode byte, then the text. '0' reads one unit a byte with ".", '1' with ",",
# '2' and '3' read UTF-16LE pairs, '4' takes a separator of its own from the next two bytes.
def parse_seed(name, text, mode="0", separator=None):
    if mode in "0145":
        body = text.encode("latin-1")
    else:
        body = text.encode("utf-16-le")
    head = mode.encode()
    if separator is not None:
        head += separator.encode("utf-16-le")
    write("fuzz_parse", name, head + body)


point_texts = {
    "one": "1", "spaces": "  12.5  ", "plus": "+3", "leading-zeros": "00.50", "trailing-sep": "5.",
    "leading-sep": ".5", "lone-sep": ".", "minus-sep": "-.", "sep-exponent": ".E5",
    "exponent-letter-only": "5E", "exponent-plus-only": "5e+", "exponent-minus-only": "5E-",
    "exponent": "1e3", "negative-exponent": "1E-3", "exponent-zeros": "1E00000000005",
    "empty": "", "only-spaces": "   ", "only-plus": "+", "only-minus": "-", "no-mantissa": "E5",
    "comma": "1,5", "grouping": "1 000", "space-after-sign": "- 5", "two-signs": "+-5",
    "space-in-exponent": "1E 3", "two-seps": "1.2.3", "fraction-exponent": "1e5.5", "hex": "0x10",
    "inf": "INF", "nan": "NAN", "tab": "\t1", "letter": " 12x ",
    "above-double": "1E999", "near-extended-max": "1E4932", "above-extended": "1E4933",
    "above-extended-fraction": "1.2E4932", "exponent-4999": "1E4999", "exponent-stop": "1E5000",
    "exponent-stop-999": "1E9999", "exponent-stop-exact": "1E500", "zero-huge-exponent": "0E4999",
    "zero-exponent-stop": "0E5000", "tiny-exponent-stop": "1E-5000", "half-exponent-stop": "0.5e+05001",
    "below-double": "1E-400", "deep-underflow": "1E-4999",
    "double-max": "1.7976931348623158E308", "double-max-over": "1.7976931348623159E308",
    "two-pow-63-minus-1": "9223372036854775807", "twenty-digits": "12345678901234567890",
    "nineteen-digits": "9999999999999999999", "exact-27": "1234567890123456789e27",
    "exact-minus-27": "1234567890123456789E-27",
    "extended-max": "1.18973149535723176502E4932", "extended-max-short": "1.189731495357231765E4932",
    "subnormal-extended": "3.6E-4951",
    "many-digits": "3." + "14159265358979323846" * 10,
    "long-fraction-to-zero": "0." + "0" * 5200 + "1",
    "digits-overflow": "1" + "0" * 4940,
    "digits-overflow-scaled-back": "1" + "0" * 4940 + "E-4000",
}
for name, text in point_texts.items():
    parse_seed(name, text)
parse_seed("comma-ok", "0,5", "1")
parse_seed("comma-rejects-point", "1.5", "1")
parse_seed("comma-exponent", "-1,5e-7", "1")
parse_seed("utf16-nbsp", "1\u00a05", "2")
parse_seed("utf16-arabic-digit", "\u0661", "2")
write("fuzz_parse", "utf16-lone-surrogate", b"2" + "1\ud800".encode("utf-16-le", "surrogatepass"))
parse_seed("utf16-fullwidth", "\uff11.5", "3")
parse_seed("custom-separator", "1\u066b5", "6", "\u066b")
parse_seed("custom-separator-bytes", "1#5", "4", "#")


# fuzz_format: a double's 8 bytes, little-endian, and a byte whose bit 0 asks for ",".
def format_seed(name, bits, comma=False):
    write("fuzz_format", name, struct.pack("<Q", bits) + (b"\x01" if comma else b""))


def bits_of(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


format_seeds = {
    "zero": 0, "negative-zero": 0x8000000000000000, "one": bits_of(1.0), "minus-2.5": bits_of(-2.5),
    "point-three": bits_of(0.1 + 0.2), "third": bits_of(1 / 3), "two-thirds": bits_of(2 / 3),
    "two-pow-53": bits_of(2.0 ** 53), "fifteen-nines": bits_of(999999999999999.0),
    "carry": bits_of(999999999999999.5), "ten-pow-15": bits_of(1e15),
    "d16-only": bits_of(100000000000000.5), "s-from-products": bits_of(7.185390403250915e-65),
    "ten-thousandth": bits_of(0.0001), "hundred-thousandth": bits_of(0.00001),
    "small-negative": bits_of(-0.00001), "e300": bits_of(1.5e300), "e-206": bits_of(9.98e-206),
    "double-max": 0x7FEFFFFFFFFFFFFF, "double-max-minus-3": 0x7FEFFFFFFFFFFFFC,
    "double-max-minus-4": 0x7FEFFFFFFFFFFFFB, "negative-double-max": 0xFFEFFFFFFFFFFFFF,
    "smallest-subnormal": 1, "largest-subnormal": 0x000FFFFFFFFFFFFF,
    "smallest-normal": 0x0010000000000000, "infinity": 0x7FF0000000000000,
    "negative-infinity": 0xFFF0000000000000, "quiet-nan": 0x7FF8000000000000,
    "negative-nan": 0xFFF8000000000000, "signalling-nan": 0x7FF0000000000001,
    "two-pow-63": bits_of(2.0 ** 63),
}
for name, bits in format_seeds.items():
    format_seed(name, bits)
format_seed("comma-half", bits_of(0.5), True)
format_seed("comma-small", bits_of(1.5e-7), True)

# fuzz_batch: request lines as a script would send them, and lines that are not requests.
batch_seeds = {
    "run": b'{"run": 1, "x": "2", "y": "3"}\n',
    "run-caption": b'{"run": "sqrt(x)", "x": "-4"}\n{"run": "Trunc(x)"}\n',
    "run-comma": b'{"run": 4, "x": "1,5", "y": "0", "sep": ","}\n',
    "parse": b'{"parse": "1E400"}\n{"parse": "  12.5  ", "sep": "."}\n{"parse": "1E5000"}\n',
    "format": b'{"format": "7FEFFFFFFFFFFFFF"}\n{"format": "7FF8000000000000", "sep": ","}\n',
    "seed-draw": b'{"seed": 0}\n{"draw": "int", "n": 256}\n{"draw": "fraction"}\n',
    "bad-requests": b'\n   \nnot json\n[1,2]\n{"run": 20, "x": "1"}\n{"parse": 5}\n{"seed": -1}\n'
                    b'{"draw": "int", "n": 0}\n{"run": 1, "x": "1", "colour": "red"}\n',
    "crlf": b'{"run": 1, "x": "1", "y": "1"}\r\n{"parse": "2"}\r\n',
    "no-final-newline": b'{"format": "0000000000000001"}',
    "invalid-utf8": b'{"parse": "\xff\xfe1"}\n{"run": 1, "x": "\xc3\x28", "y": "1"}\n\xe2\x82\n',
    "escapes": b'{"parse": "\\u0031\\u00a0"}\n{"parse": "\\ud800"}\n{"run": 1, "x": "1\\u0000"}\n',
    "two-kinds": b'{"run": 1, "parse": "1"}\n',
    "trace": b'{"trace": 4, "x": "1", "y": "0"}\n{"trace": "exp", "x": "1e-400", "sep": "."}\n',
    "bad-separator": b'{"parse": "1", "sep": "5"}\n{"parse": "1", "sep": ".."}\n',
    "bits": b'{"run": 1, "x_bits": "3FD3333333333334", "y": "0.1"}\n'
            b'{"run": 4, "x": "1", "y_bits": "8000000000000000"}\n'
            b'{"trace": 7, "x_bits": "0000000000000001", "sep": ","}\n'
            b'{"run": 1, "x_bits": "7FF8000000000000"}\n{"run": 1, "x": "1", "x_bits": "1"}\n',
}
for name, data in batch_seeds.items():
    write("fuzz_batch", name, data)

# fuzz_panel: file contents, with and without byte-order marks.
czech = "Příliš žluťoučký kůň\r\núpěl ďábelské ódy\n"
panel_seeds = {
    "empty": b"",
    "utf8-mark-only": b"\xef\xbb\xbf",
    "utf8-czech": b"\xef\xbb\xbf" + czech.encode("utf-8"),
    "utf8-no-mark": czech.encode("utf-8"),
    "utf8-invalid": b"\xef\xbb\xbfabc\xc3\x28def\r\n",
    "utf8-overlong": b"\xef\xbb\xbf\xc0\xaf\xe0\x80\xaf",
    "utf8-surrogate": b"\xef\xbb\xbf\xed\xa0\x80",
    "utf8-astral": b"\xef\xbb\xbf\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
    "utf16le": b"\xff\xfe" + czech.encode("utf-16-le"),
    "utf16le-odd": b"\xff\xfe" + czech.encode("utf-16-le") + b"x",
    "utf16be": b"\xfe\xff" + czech.encode("utf-16-be"),
    "utf16le-no-mark": "Ahoj".encode("utf-16-le"),
    "line-breaks": b"lf\ncr\rcrlf\r\nlfcr\n\rend\n",
    "nul": b"before\x00after",
    "utf16-nul": b"\xff\xfe" + "a\r\0\nb".encode("utf-16-le"),
    "latin1": "Příliš".encode("iso-8859-2"),
    "cp1250": "žluťoučký".encode("cp1250"),
    "mark-short": b"\xef\xbb",
}
for name, data in panel_seeds.items():
    write("fuzz_panel", name, data)

# fuzz_unit: the instruction (its low six bits modulo 17) with the rounding in its top two bits,
# then two Extended values, each its significand and then its sign and exponent, little-endian.
# The float loaded by flds is the first operand's low 32 bits.
UNIT_OPS = ["add", "subtract", "multiply", "divide", "scale", "sqrt", "abs", "frndint", "fistp",
            "fstp", "fld", "fild", "fld1", "fldl2e", "fldln2", "fstps", "flds"]


def unit_seed(name, op, rounding, a, b="00000000000000000000"):
    def tbyte(hex_text):
        return struct.pack("<QH", int(hex_text[4:], 16), int(hex_text[:4], 16))
    head = bytes([UNIT_OPS.index(op) | rounding << 6])
    write("fuzz_unit", name, head + tbyte(a) + tbyte(b))


unit_seed("add-tie", "add", 0, "403E8000000000000001", "3FFE8000000000000000")
unit_seed("subtract-cancel-down", "subtract", 1, "3FFF8000000000000000", "3FFF8000000000000000")
unit_seed("multiply-tiny-after-rounding", "multiply", 0, "0001FFFFFFFFFFFFFFFE",
          "3FFE8000000000000001")
unit_seed("multiply-overflow-toward-zero", "multiply", 3, "7FFE8000000000000000",
          "40008000000000000000")
unit_seed("divide-denormal-by-zero", "divide", 0, "00000000000000000001")
unit_seed("divide-nans", "divide", 0, "FFFFC000000000000123", "7FFFC000000000000123")
unit_seed("scale-pseudo-denormal", "scale", 2, "00008000000000000001", "BFFFC000000000000000")
unit_seed("sqrt-unnormal", "sqrt", 0, "3FFF4000000000000000")
unit_seed("abs-pseudo-nan", "abs", 0, "FFFF4000000000000000")
unit_seed("frndint-half-up", "frndint", 2, "BFFE8000000000000000")
unit_seed("fistp-beyond", "fistp", 0, "C03E8000000000000001")
unit_seed("fstp-double-subnormal-tie", "fstp", 0, "3BCCC000000000000000")
unit_seed("fld-signalling", "fld", 0, "00007FF0000000000001")
unit_seed("fild-min", "fild", 0, "00008000000000000000")
unit_seed("fldl2e-toward-zero", "fldl2e", 3, "00000000000000000000")
unit_seed("fldln2-up", "fldln2", 2, "00000000000000000000")
unit_seed("fstps-overflow-down", "fstps", 1, "407F8000000000000000")
unit_seed("fstps-overflow-toward-zero", "fstps", 3, "C07F8000000000000000")
unit_seed("fstps-subnormal-tie-up", "fstps", 2, "3F698000000000000000")
unit_seed("fstps-not-tiny-after-rounding", "fstps", 0, "3F80FFFFFF8000000000")
unit_seed("fstps-signalling", "fstps", 0, "FFFFA000000000000123")
unit_seed("fstps-pseudo-infinity", "fstps", 0, "7FFF0000000000000000")
unit_seed("flds-subnormal", "flds", 0, "000000000000807FFFFF")
unit_seed("flds-signalling", "flds", 0, "0000000000007F800001")
