#!/usr/bin/python3
"""Writes the cells of the 140,000-row, 4-channel benchmark log with python3-xlsxwriter, as the
project's workbook export writes them (same texts, numbers, formats, widths and row height),
for timing the two side by side:  workbook_same_cells.py OUT.xlsx"""
import math
import struct
import sys
import time

import xlsxwriter

ROWS, CHANNELS = 140000, 4
UNITS = ["\toC", "\t%RH", "\tDP", "\toC"]


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def main():
    if len(sys.argv) != 2:
        print("usage: workbook_same_cells.py OUT.xlsx", file=sys.stderr)
        return 2
    book = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
    sheet = book.add_worksheet()

    def fmt(num_format=None):
        f = book.add_format({"align": "center", "valign": "vcenter", "font_name": "宋体", "font_size": 11})
        if num_format:
            f.set_num_format(num_format)
        return f

    text, count, value = fmt(), fmt("0"), fmt("0.0")
    rows = []
    for k in range(ROWS):
        t = time.gmtime(1514764800 + k * 61)
        vals = [float("%.1f" % f32((ch + 1) * 10.0 + k * 0.37 - 5.0)) for ch in range(CHANNELS)]
        rows.append((time.strftime("%Y-%m-%d", t), time.strftime("%H:%M:%S", t), vals))
    widths = [14, 10, 8] + [max(len(UNITS[ch]), *(len("%.1f" % r[2][ch]) for r in (rows[0], rows[-1])))
                            for ch in range(CHANNELS)]
    sheet.set_default_row(21)
    for col, width in enumerate(widths):
        sheet.set_column(col, col, width + 2, text)
    sheet.write_string(0, 0, "Logger Name:", text)
    sheet.write_string(0, 1, "Cold Room 2", text)
    sheet.write_string(1, 0, "Serial Number:", text)
    sheet.write_string(1, 1, "BENCH00001", text)
    sheet.write_string(2, 0, "Logs Amount:", text)
    sheet.write_number(2, 1, ROWS, count)
    for col, header in enumerate(["SN", "DATE", "TIME"] + UNITS):
        sheet.write_string(3, col, header, text)
    for k, (date, clock, vals) in enumerate(rows):
        row = 4 + k
        sheet.write_number(row, 0, k + 1, count)
        sheet.write_string(row, 1, date, text)
        sheet.write_string(row, 2, clock, text)
        for ch, v in enumerate(vals):
            if math.isfinite(v):
                sheet.write_number(row, 3 + ch, v, value)
    book.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
