#!/usr/bin/env python3
"""Writes the small seed corpus each fuzz target starts from."""
import math
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def f(value):
    return struct.pack('<f', value)


def i(value):
    return struct.pack('<i', value)


def u(bits):
    return struct.pack('<I', bits)


def write(target, name, data):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


# print_field: value, row, column, colour, stay-on-line flag, then the format.
def field(value_bytes, text, row=1, column=1, colour=15, stay=0):
    return value_bytes + bytes([row & 255, column & 255, colour, stay]) + text.encode('latin-1')


write('fuzz_print_field', 'velocity', field(f(0.6), 'velocity: ##.##c'))
write('fuzz_print_field', 'distance', field(f(30), '    max. distance: ###.# LYs)', 3, 25, 6, 1))
write('fuzz_print_field', 'age', field(f(0), 'age voyager : ###.# Ys', 2, 1, 6))
write('fuzz_print_field', 'just_below_half', field(f(0.35), '##.#'))
write('fuzz_print_field', 'exact_half', field(f(0.125), '##.##'))
write('fuzz_print_field', 'negative_below_one', field(f(-0.5), '#.##', 30, 78))
write('fuzz_print_field', 'too_wide', field(f(12345.678), 'x=##.#!'))
write('fuzz_print_field', 'largest', field(u(0x7F7FFFFF), '#.############################'))
write('fuzz_print_field', 'subnormal', field(u(0x00000001), '#.' + '#' * 160))
write('fuzz_print_field', 'nan', field(u(0x7FC00000), '[###]', 0, 0))
write('fuzz_print_field', 'minus_infinity', field(f(-math.inf), '##.#', -3, 90))
write('fuzz_print_field', 'no_field', field(f(1), 'plain. text.#'))


# Drawing: an operation byte, then its floats and ints.
def window(x1, y1, x2, y2):
    return bytes([0]) + f(x1) + f(y1) + f(x2) + f(y2)


def line(x1, y1, x2, y2, colour):
    return bytes([1]) + f(x1) + f(y1) + f(x2) + f(y2) + i(colour)


def line_to(x, y, colour):
    return bytes([3]) + f(x) + f(y) + i(colour)


def point(x, y, colour):
    return bytes([5]) + f(x) + f(y) + i(colour)


def circle(x, y, radius, colour):
    return bytes([6]) + f(x) + f(y) + f(radius) + i(colour)


clear = bytes([7])

write('fuzz_drawing', 'orvante_window',
      window(-160, 120, 160, -120) + point(-100, 100, 12) + line(0, 0, -700, -700, 9) + circle(0, 0, 1, 5))
write('fuzz_drawing', 'pelumis_window',
      window(-12.5, 150, 62.5, -50) + point(45, 0, 6) + line_to(62.5, -50, 8) + clear + line_to(0, 0, 7))
write('fuzz_drawing', 'no_window', point(10, 10, 2) + bytes([4]) + f(600) + f(400) + circle(320, 240, 100, 13))
write('fuzz_drawing', 'misuse', window(1, 2, 1, 3) + circle(0, 0, -1, 2) + window(0, math.inf, 1, 2))
write('fuzz_drawing', 'odd_floats',
      window(-1e-40, -1e-40, 1e-40, 1e-40) + line(math.nan, 0, 0, 0, 3) + point(math.inf, -math.inf, 4) +
      circle(0, 0, math.inf, 5) + circle(0, 0, 3e38, 6) + bytes([8]) + line_to(-3e38, 3e38, 7))

write('fuzz_drawing', 'far_straight_lines',
      line(-3e38, 240, 3e38, 240, 10) + line(100, -1e25, 100, 1e30, 11) +
      window(-160, 120, 160, -120) + line(-1e20, 0, math.inf, 0, 12))


# Keys: 0 read, 1 wait ended by a key, 2 (or 3: eight times more) a run of busy presses.
def key(kind, code=0):
    return bytes([kind]) if kind == 0 else bytes([kind, code])


read, wait = bytes([0]), bytes([1])
stray = bytes([0xFC])  # then the moment of a modifier press, as a double
write('fuzz_keys', 'busy_then_wait', bytes([2]) + key(1, ord('+')) + wait + key(1, ord('-')) + read + read + read)
write('fuzz_keys', 'modifier_wait', wait + key(0) + read + wait + key(2, 0x48) + read)
write('fuzz_keys', 'overflow', bytes([0xFF]) + key(1, ord('x')) + bytes([2]) + key(1, ord(' ')) + wait + key(1, 0) +
      read * 4)


def text_press(utf8, scan=0x0D):
    # A native press (no flags, scan code, no character) whose character is these bytes.
    return bytes([(16 + len(utf8)) << 2, 0, scan, 0]) + utf8


write('fuzz_keys', 'utf8_text', text_press(b'\xC0\xAB') + text_press('\u20ac'.encode()) +
      text_press(b'\xED\xA0\x80') + text_press(b'\xF4\x90\x80\x80') + read * 4)
write('fuzz_keys', 'stray_presses', bytes([2]) + key(1, ord('a')) + read + stray + struct.pack('<d', 1e30) +
      stray + struct.pack('<d', math.nan))
