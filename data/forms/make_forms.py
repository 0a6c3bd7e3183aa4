#!/usr/bin/env python3
"""Writes the report forms FRM<code><kind>.INI and the ten templates of the
daily report of type code 3000 into data/, in CP1251 with CR LF line ends.

The generated files are what ships; this script is their reviewable source.
Run it from anywhere: python3 data/forms/make_forms.py

Value codes of a column (Position): 1..48 show fValue[code-1] with the
column's Format; negative codes show the row's time bytes or derived values:
  -1 time hh:mm:ss        -2 date dd.mm.yyyy      -3 hour interval hh-hh
  -4 date and time        -5 hh:mm of the hour and minute bytes
  -6 hours:minutes of a 16-bit hour count (day byte * 256 + hour byte)
  -7 auxiliary * 100 + second byte (whole days)   -9 the minute byte
  -10 (int)fValue[47] : auxiliary byte
  -11 fValue[46] hours as h and min (Format with two integers)
  -12 fValue[0]-fValue[1]  -13 fValue[6]-fValue[7]  -14 fValue[8]-fValue[9]
  -15 fValue[46] minutes as h and min (Format with two integers)
  -17 fValue[20]-fValue[21]  -18 fValue[22]-fValue[23]
Output: 0 hidden, 1 screen only, 2 screen and printout.
Sum: -1 puts "Всего" into the totals row, 1 sums the column; Average 1
puts the column's average there instead.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

# Printable width of a page in tenths of a millimetre (the table starts at
# 12.5 mm from the left edge of the printable area).
PORTRAIT_WIDTH = 1850
LANDSCAPE_WIDTH = 2700

# Table rows per page in portrait: first page that is also the last, first
# page with more pages after it, later last page, later page. Landscape
# takes 16 rows fewer of each by itself.
ROWS = (33, 40, 42, 48)

TEXT1 = [
    "Абонент:  ______________________________________________",
    "Адрес:      ______________________________________________",
    "Лицо, ответственное за учет:  ____________________       Тел.: ______________",
]
TEXT2 = [
    "Представитель абонента  ______________________  /____________________/",
    "Представитель теплоснабжающей организации  ______________________  /____________________/",
]

TITLES = {
    "C": "Текущие параметры",
    "T": "Нарастающие итоги",
    "D": "Отчет о суточных параметрах теплопотребления",
    "H": "Отчет о часовых параметрах теплопотребления",
}


class Col:
    def __init__(self, cap1, cap2, pos, fmt=None, width=180, out=2, total=0):
        """total: 's' sums the column, 'a' averages it, 'label' puts
        "Всего" into it, 0 leaves it empty."""
        self.cap1, self.cap2, self.pos = cap1, cap2, pos
        self.fmt, self.width, self.out, self.total = fmt, width, out, total


# --- column builders ------------------------------------------------------

def date(label=True):
    return Col("Дата", "", -2, width=230, total="label" if label else 0)


def datetime():
    return Col("Дата и время", "", -4, width=390)


def clock():
    return Col("Время", "", -1, width=180)


def hour_interval():
    return Col("Час", "", -3, width=140)


def temp(name, pos, out=2):
    return Col(name, "°C", pos, "%6.2f", 150, out, "a")


def press(name, pos, out=2):
    return Col(name, "МПа", pos, "%6.3f", 150, out, "a")


def mass(name, pos, out=2, total="s"):
    return Col(name, "т", pos, "%9.3f", 190, out, total)


def volume(name, pos, out=2, total="s"):
    return Col(name, "м3", pos, "%9.3f", 190, out, total)


def heat(name, pos, out=2, total="s"):
    return Col(name, "Гкал", pos, "%8.4f", 180, out, total)


def massflow(name, pos, out=2):
    return Col(name, "т/ч", pos, "%8.3f", 170, out)


def volflow(name, pos, out=2):
    return Col(name, "м3/ч", pos, "%8.3f", 170, out)


def diff(name, unit, pos, fmt):
    # Differences are shown on demand through the display options.
    return Col(name, unit, pos, fmt, 160, 0)


def plain(pos, out=1, fmt="%10.3f", width=200):
    """A value whose quantity the meter's data does not name: shown by its
    number."""
    return Col("Пар.%d" % pos, "", pos, fmt, width, out)


# --- Кальво-1 -------------------------------------------------------------
# Current values: the meter's own printout, six numbers after "g/t:"
# (values 0-5) and five after "m/q:" (values 6-10), with its clock.
def kalvo1_current():
    cols = [datetime()]
    cols += [Col("g/t %d" % (i + 1), "", i + 1, "%9.3f", 170, 2) for i in range(6)]
    cols += [Col("m/q %d" % (i + 1), "", i + 7, "%9.3f", 170, 2 if i < 2 else 1) for i in range(5)]
    return cols


# Totals from the memory image: total 0 (heat scale), totals 1 and 2 (mass
# scale); the two-circuit model adds total 3 (heat) and total 4 (mass). The
# date is the meter's date at the download.
def kalvo1_totals():
    return [date(False), heat("Q1", 1), mass("M1", 2), mass("M2", 3),
            heat("Q2", 4, out=1), mass("M3", 5, out=1)]


# Day records: heat, two masses, two mean temperatures; the two-circuit
# model adds heat, mass and mean temperature of the second circuit. Hour and
# minute bytes hold the operating time of the day.
def kalvo1_days():
    return [date(), heat("Q1", 1), mass("M1", 2), mass("M2", 3),
            temp("T1", 4), temp("T2", 5),
            heat("Q2", 6, out=1), mass("M3", 7, out=1), temp("T3", 8, out=1),
            Col("Tраб", "ч:мин", -5, width=150)]


# Hour records: two temperatures, two masses; the 16-byte records add two
# further values (scale 0.001) that the records do not name.
def kalvo1_hours():
    return [date(), hour_interval(), temp("T1", 1), temp("T2", 2),
            mass("M1", 3), mass("M2", 4), plain(5), plain(6)]


# --- Кальво-2 -------------------------------------------------------------
# Circuit quantities of the archive records by model: value index of the
# temperatures, pressures, masses (names as the meter's circuits are
# numbered), and the computed volumes in values 39 (and 40).
KALVO2_CIRCUITS = {
    "0-4": dict(T=[("T0", 0), ("T1", 1), ("T2", 2), ("T3", 3), ("T4", 4)],
                P=[("P0", 6), ("P1", 7), ("P2", 8), ("P3", 9), ("P4", 10)],
                M=[("M0", 12), ("M1", 13), ("M2", 14), ("M3", 15), ("M4", 16)]),
    "1-4": dict(T=[("T1", 1), ("T2", 2), ("T3", 3), ("T4", 4)],
                P=[("P1", 7), ("P2-P4", 8)],
                M=[("M1", 11), ("M2", 12), ("M3", 13), ("M4", 14)]),
}


def kalvo2_layout(code):
    """(circuits, number of computed volumes) of a model, or None when its
    archive records have no known layout."""
    if code == 2027:
        return KALVO2_CIRCUITS["1-4"], 1
    if 2032 <= code <= 2036:
        return KALVO2_CIRCUITS["0-4"], 2 if code == 2036 else 1
    if code in (2037, 2038):
        return KALVO2_CIRCUITS["0-4"], 0
    return None


# Current values: the 48 values of the meter's current-values object; the
# object does not name them.
def kalvo2_current(code):
    return [datetime()] + [plain(i, 2 if i <= 8 else 1) for i in range(1, 49)]


# Totals: the 32 values of the meter's totals object (which of them holds
# the operating time depends on the meter's parameter count). The second,
# minute and hour bytes carry parts of values, not a clock: only the date
# is shown.
def kalvo2_totals(code):
    return [date(False)] + [plain(i, 2 if i <= 8 else 1) for i in range(1, 33)]


def kalvo2_archive(code, kind):
    first = [date(), Col("Время", "", -5, width=140, out=1)] if kind == "D" else [date(), hour_interval()]
    layout = kalvo2_layout(code)
    if layout is None:
        # Values 0..S-5 of a record of S words: at most 48 values in a day
        # row, 32 in an hour row. Values 39 and 40 are the computed volumes,
        # which such a model leaves at 0.
        last = 48 if kind == "D" else 32
        return first + [plain(i, 2 if i <= 8 else 1) for i in range(1, last + 1) if i not in (40, 41)]
    circuits, volumes = layout
    cols = list(first)
    cols += [temp(n, i + 1) for n, i in circuits["T"]]
    cols += [press(n, i + 1, out=1) for n, i in circuits["P"]]
    cols += [mass(n, i + 1) for n, i in circuits["M"]]
    if volumes >= 1:
        cols.append(volume("Vрасч1", 40))
    if volumes >= 2:
        cols.append(volume("Vрасч2", 41))
    # The record's other values carry no circuit name; they stay in the form,
    # hidden, so that the operator can show any of them.
    named = {i for group in circuits.values() for _, i in group}
    last = 48 if kind == "D" else 32
    cols += [plain(i + 1, 0) for i in range(last) if i not in named and i not in (39, 40)]
    return cols


# --- Кальво-3 -------------------------------------------------------------
# Current values: T1 T2 G1 G2 (values 0-3), T3 T4 (5, 6), G3 G4 (7, 8),
# pressures p1..p4 (13-16), G5 (18), volume flows of circuits 1-4 (20-23).
# Values 4, 9 and 19 are not named by the meter's data. Values 41 and 43
# carry alarm bytes, never shown as numbers.
def kalvo3_current():
    return [
        datetime(),
        temp("T1", 1), temp("T2", 2), temp("T3", 6), temp("T4", 7),
        press("p1", 14, out=1), press("p2", 15, out=1), press("p3", 16, out=1), press("p4", 17, out=1),
        massflow("G1", 3), massflow("G2", 4), massflow("G3", 8), massflow("G4", 9),
        massflow("G5", 19, out=1),
        volflow("Gv1", 21, out=1), volflow("Gv2", 22, out=1), volflow("Gv3", 23, out=1), volflow("Gv4", 24, out=1),
        plain(5), plain(10), plain(20),
        diff("T1-T2", "°C", -12, "%6.2f"),
        diff("Gv1-Gv2", "м3/ч", -17, "%8.3f"),
        diff("Gv3-Gv4", "м3/ч", -18, "%8.3f"),
    ]


# Totals: values 0-14 as the meter's totals block holds them (the block
# does not name them), and the operating time (value 47 hours and the
# auxiliary byte minutes). Values 4 and 5 are 16-bit counts and value 6 a
# single byte: they are shown as whole numbers.
KALVO3_TOTAL_COUNTS = (4, 5, 6)


def kalvo3_totals():
    cols = [datetime()]
    cols += [plain(i, 2 if i <= 7 else 1, "%8.0f" if i - 1 in KALVO3_TOTAL_COUNTS else "%10.3f")
             for i in range(1, 16)]
    cols.append(Col("Tраб", "ч:мин", -10, width=170))
    return cols


# Archive records: T1..T4 (values 0-3), p1 p2 (4, 5), M1..M4 (6-9), Q1 Q2
# (10, 11), M5 (12), p3 (13; its alarm bit follows those of p1 and p2),
# per-circuit volumes V1..V4 (21-24), the volume the supply scheme draws off
# (25), operating hours (46), and from firmware 26 on nine event counters
# (29-37). Values 20 (the same as 25, or 0), 28 (the same as 12), 44 and 45
# (the differences M1-M2 and T1-T2 that codes -13 and -12 show) and 42 (the
# supply scheme, printed in the report header) get no column of their own.
# The column order of the daily form is the order the ten templates follow.
def kalvo3_archive(kind):
    cols = [date()]
    if kind == "H":
        cols.append(hour_interval())
    cols += [
        temp("T1", 1), temp("T2", 2), temp("T3", 3, out=1), temp("T4", 4, out=1),
        press("p1", 5, out=1), press("p2", 6, out=1), press("p3", 14, out=1),
        mass("M1", 7), mass("M2", 8), mass("M3", 9), mass("M4", 10),
        mass("M5", 13, out=1),
        volume("V1", 22, out=1), volume("V2", 23, out=1), volume("V3", 24, out=1), volume("V4", 25, out=1),
    ]
    if kind == "D":
        # Channel 5 counts one quantity; the cold-water templates show it
        # in tonnes or in cubic metres.
        cols.append(volume("V5", 13, out=0))
    cols += [
        volume("Vразб", 26, out=1),
        heat("Q1", 11), heat("Q2", 12),
    ]
    if kind == "D":
        cols.append(Col("Tраб", "ч:мин", -11, "%02d:%02d", 160, 2, "s"))
    else:
        cols.append(Col("Tраб", "мин", -9, width=120, total="s"))
    cols += [
        diff("T1-T2", "°C", -12, "%6.2f"),
        diff("M1-M2", "т", -13, "%9.3f"),
        diff("M3-M4", "т", -14, "%9.3f"),
    ]
    cols += [Col("Сч.%d" % (k + 1), "", 30 + k, "%6.0f", 140, 0) for k in range(9)]
    return cols


# The ten templates of the daily report: which columns of the daily form
# are printed (2) and which are only shown (1); every other column is
# hidden. Keys are the columns' Caption1.
KALVO3_TEMPLATES = [
    ("FrmHeat.ini", "Отчет о суточных параметрах теплопотребления (отопление)",
     dict(print=["Дата", "T1", "T2", "M1", "M2", "Q1", "Tраб"],
          show=["p1", "p2", "V1", "V2", "T1-T2", "M1-M2"])),
    ("FrmHeatWithInjection.ini", "Отчет о суточных параметрах теплопотребления (отопление с подпиткой)",
     dict(print=["Дата", "T1", "T2", "M1", "M2", "M3", "Q1", "Tраб"],
          show=["T3", "p1", "p2", "V1", "V2", "V3", "T1-T2", "M1-M2"])),
    ("FrmHWS.ini", "Отчет о суточных параметрах горячего водоснабжения",
     dict(print=["Дата", "T3", "M3", "V3", "Q2", "Tраб"],
          show=["T4", "p2"])),
    ("FrmHWSwithCirc.ini", "Отчет о суточных параметрах горячего водоснабжения с циркуляцией",
     dict(print=["Дата", "T3", "T4", "M3", "M4", "M3-M4", "Q2", "Tраб"],
          show=["V3", "V4", "Vразб"])),
    ("FrmColdWS3.ini", "Отчет о суточном потреблении холодной воды (канал 3, тонны)",
     dict(print=["Дата", "M3", "Tраб"], show=[])),
    ("FrmColdWS4.ini", "Отчет о суточном потреблении холодной воды (канал 4, тонны)",
     dict(print=["Дата", "M4", "Tраб"], show=[])),
    ("FrmColdWS5.ini", "Отчет о суточном потреблении холодной воды (канал 5, тонны)",
     dict(print=["Дата", "M5", "Tраб"], show=[])),
    ("FrmColdWS3V.ini", "Отчет о суточном потреблении холодной воды (канал 3, м.куб.)",
     dict(print=["Дата", "V3", "Tраб"], show=[])),
    ("FrmColdWS4V.ini", "Отчет о суточном потреблении холодной воды (канал 4, м.куб.)",
     dict(print=["Дата", "V4", "Tраб"], show=[])),
    ("FrmColdWS5V.ini", "Отчет о суточном потреблении холодной воды (канал 5, м.куб.)",
     dict(print=["Дата", "V5", "Tраб"], show=[])),
]


# --- ОРК714 ---------------------------------------------------------------
# Value g*5 + c-1 holds parameter number table[g] of channel c (1..5).
ORK714_PARAMS = {
    "C": [156, 155, 150, 157, 158],
    "T": [160, 161, 163],
    "D": [201, 206, 221, 211, 216],
    "H": [200, 205, 220, 210, 215],
}


def ork714(kind):
    params = ORK714_PARAMS[kind]
    # Hour records carry the time stamp the device gives them.
    first = {"C": [datetime()], "T": [datetime()], "D": [date()], "H": [date(), clock()]}[kind]
    cols = list(first)
    for channel in range(1, 6):
        for group, number in enumerate(params):
            out = 2 if channel <= 2 else 1
            cols.append(Col("Пар.%d кан.%d" % (number, channel), "", group * 5 + channel, "%10.3f", 190, out))
    return cols


# --- КРН-01 and КРН-01И ---------------------------------------------------
def qrn_current():
    return [clock(), Col("Текущее значение", "", 1, "%12.4f", 300)]


def qrn01_totals():
    return [Col("Итог", "", 1, "%12.4f", 300),
            Col("Наработка, сут", "", -7, width=200),
            Col("Наработка, ч:мин", "", -5, width=240)]


def qrn01i_totals():
    return [Col("Итог", "", 1, "%12.4f", 300),
            Col("Наработка, ч:мин", "", -6, width=240),
            Col("Наработка, сут", "", -7, width=200)]


def qrn01i_archive(kind):
    cols = [date()]
    if kind == "H":
        cols.append(hour_interval())
    cols += [Col("Значение", "", 1, "%12.4f", 300, 2, "s"),
             Col("Пар.2", "", 2, "%4.0f", 140, 1),
             Col("Tраб", "ч:мин", -15, "%02d:%02d", 160, 2, "s")]
    return cols


# --- which forms exist ------------------------------------------------------

def family_forms(code):
    """{kind letter: columns} of every request kind the code's reader
    delivers."""
    family = code // 1000
    if family == 1:
        return dict(C=kalvo1_current(), T=kalvo1_totals(), D=kalvo1_days(), H=kalvo1_hours())
    if family == 2:
        return dict(C=kalvo2_current(code), T=kalvo2_totals(code),
                    D=kalvo2_archive(code, "D"), H=kalvo2_archive(code, "H"))
    if family == 3:
        return dict(C=kalvo3_current(), T=kalvo3_totals(), D=kalvo3_archive("D"), H=kalvo3_archive("H"))
    if family == 4:
        return {k: ork714(k) for k in "CTDH"}
    if 5 <= family <= 7:
        return dict(C=qrn_current(), T=qrn01i_totals(), D=qrn01i_archive("D"), H=qrn01i_archive("H"))
    if family == 8:
        # The КРН-01 keeps no archive the program reads.
        return dict(C=qrn_current(), T=qrn01_totals())
    return {}


def shipped_type_codes():
    """The codes of [TIS_TYPES] in data/Ostrel.ini (C1, C2, ... up to the
    first missing key)."""
    path = os.path.join(DATA, "Ostrel.ini")
    codes, section, keys = [], None, {}
    with open(path, "rb") as f:
        for raw in f.read().decode("cp1251").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1].strip().upper()
            elif section == "TIS_TYPES" and "=" in line:
                key, value = line.split("=", 1)
                keys[key.strip().upper()] = value.strip()
    n = 1
    while keys.get("C%d" % n, ""):
        digits = ""
        for ch in keys["C%d" % n]:
            if not ch.isdigit():
                break
            digits += ch
        codes.append(int(digits or "0"))
        n += 1
    return codes


# --- writing --------------------------------------------------------------

def check_text(text, limit, what):
    data = text.encode("cp1251")
    if len(data) > limit:
        sys.exit("%s longer than %d bytes: %r" % (what, limit, text))
    if "\\" == text[:1]:
        sys.exit("%s begins with a backslash: %r" % (what, text))


def print_width(cols):
    return sum(c.width for c in cols if c.out >= 2)


def form_text(cols, title):
    width = print_width(cols)
    if width > LANDSCAPE_WIDTH:
        sys.exit("printed columns too wide (%d) for %r" % (width, title))
    orientation = 1 if width <= PORTRAIT_WIDTH else 2
    if len(cols) > 50:
        sys.exit("more than 50 columns in %r" % title)
    check_text(title, 159, "title")
    caps = [c.cap1 for c in cols]
    if len(set(caps)) != len(caps):
        sys.exit("Caption1 not unique in a form titled %r" % title)
    lines = ["[COMMON]"]
    for i, n in enumerate(ROWS):
        lines.append("NumberOfRows%s=%d" % (("11", "12", "21", "22")[i], n))
    lines.append("Format=%d" % orientation)
    lines += ["", "[HEADER]", "1=" + title, "", "[TEXT1]"]
    for i, t in enumerate(TEXT1):
        check_text(t, 158, "text line")
        lines.append("%d=%s" % (i + 1, t))
    lines += ["", "[TEXT2]"]
    for i, t in enumerate(TEXT2):
        check_text(t, 158, "text line")
        lines.append("%d=%s" % (i + 1, t))
    for k, c in enumerate(cols, 1):
        check_text(c.cap1, 18, "Caption1")
        check_text(c.cap2, 18, "Caption2")
        if not c.cap1:
            sys.exit("empty Caption1 in %r" % title)
        total = {"s": (1, 0), "a": (0, 1), "label": (-1, 0), 0: (0, 0)}[c.total]
        lines += ["", "[COLUMN%d]" % k, "Caption1=" + c.cap1, "Caption2=" + c.cap2]
        if c.fmt is not None:
            check_text(c.fmt, 14, "Format")
            lines.append("Format=" + c.fmt)
        lines += ["Width=%d" % c.width, "Sum=%d" % total[0], "Average=%d" % total[1],
                  "Position=%d" % c.pos, "Output=%d" % c.out]
    return lines


def template_text(cols, title, choice):
    check_text(title, 255, "template title")
    known = {c.cap1 for c in cols}
    for cap in choice["print"] + choice["show"]:
        if cap not in known:
            sys.exit("template %r names no column %r" % (title, cap))
    caps = [c.cap1 for c in cols]
    if len(set(caps)) != len(caps):
        sys.exit("the daily form's captions are not unique")
    lines = ["[HEADER]", "1=" + title]
    for k, c in enumerate(cols, 1):
        out = 2 if c.cap1 in choice["print"] else 1 if c.cap1 in choice["show"] else 0
        lines += ["", "[COLUMN%d]" % k, "Caption1=" + c.cap1, "Output=%d" % out]
    width = sum(c.width for c in cols if c.cap1 in choice["print"])
    if width > PORTRAIT_WIDTH:
        sys.exit("template %r prints too wide for portrait (%d)" % (title, width))
    return lines


def write(folder, name, lines):
    data = ("\r\n".join(lines) + "\r\n").encode("cp1251")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    # Optional: --out FOLDER writes elsewhere (for a look at the files before
    # they replace the shipped ones); --codes 1000,3000 instead of the codes
    # of data/Ostrel.ini.
    args = sys.argv[1:]
    folder, codes = DATA, None
    while args:
        opt = args.pop(0)
        if opt == "--out" and args:
            folder = args.pop(0)
        elif opt == "--codes" and args:
            codes = [int(c) for c in args.pop(0).split(",")]
        else:
            sys.exit("usage: make_forms.py [--out FOLDER] [--codes C1,C2,...]")
    if codes is None:
        codes = shipped_type_codes()
    if not codes:
        sys.exit("data/Ostrel.ini lists no device types")
    # Forms of codes no longer shipped are removed so none is left behind.
    for name in os.listdir(folder):
        if name.upper().startswith("FRM") and name.upper().endswith(".INI") and name[3:4].isdigit():
            os.remove(os.path.join(folder, name))
    written = 0
    for code in codes:
        for kind, cols in family_forms(code).items():
            write(folder, "FRM%d%s.INI" % (code, kind), form_text(cols, TITLES[kind]))
            written += 1
    daily = kalvo3_archive("D")
    for name, title, choice in KALVO3_TEMPLATES:
        write(folder, name, template_text(daily, title, choice))
    print("%d forms for %d type codes, %d templates" % (written, len(codes), len(KALVO3_TEMPLATES)))


if __name__ == "__main__":
    main()
