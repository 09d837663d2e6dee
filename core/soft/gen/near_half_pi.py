#!/usr/bin/env python3
"""Prints arguments x = q 2^s whose reduction by pi/2 leaves about 2^-64 or less: q runs over the
best denominators below 2^64 of 2^s 2/pi (its continued fraction), in exact integer arithmetic.
The software sine's test of its accurate path takes them; the output is its table."""
from machin import pi
prec = 17500
one = 1 << prec
two_over_pi = (2*one << prec) // pi(one)   # x 2^prec
out = []
for s in [-60, -40, -10, 0, 1, 30, 63, 100, 500, 1000, 4000, 8000, 12000, 16000, 16319]:
    # alpha = frac(2^s * 2/pi), as a fraction a / 2^prec
    if s >= 0:
        a = (two_over_pi << s) % one
    else:
        a = two_over_pi >> (-s)
    # continued fraction of a/one
    num, den = a, one
    h0, h1 = 1, 0  # denominators q: k(-2) = 1, k(-1) = 0
    best = []
    while den and h1 < 2**64:
        t = num // den
        num, den = den, num - t*den
        h0, h1 = h1, t*h1 + h0
        if h1 < 2**64: best.append(h1)
    for q in best[-2:]:
        if q < 2**40: continue
        e = q.bit_length() - 1  # x = q 2^s, exponent
        sig = q << (63 - e)
        exp = e + s
        if exp < -1 or exp > 16383: continue
        out.append("%04X%016X" % (exp + 16383, sig))
print(len(out)); print(",\n".join('"%s"' % h for h in out))
