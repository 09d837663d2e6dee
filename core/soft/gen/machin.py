"""pi by Machin's formula in exact integer arithmetic, for the generators beside it."""


def atan_inv(q, one):
    """atan(1/q) x one, by its Taylor series, truncating each term."""
    total, term, k = 0, one // q, 0
    while term:
        total += term // (2 * k + 1) if k % 2 == 0 else -(term // (2 * k + 1))
        term //= q * q
        k += 1
    return total


def pi(one):
    """pi x one: 16 atan(1/5) - 4 atan(1/239), each truncated term by term."""
    return 4 * (4 * atan_inv(5, one) - atan_inv(239, one))
