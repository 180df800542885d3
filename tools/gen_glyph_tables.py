#!/usr/bin/python3
"""Writes base/text/GGlyphTables.h and GGlyphTables.cpp: the built-in glyph-name and single-byte
encoding tables of the text library, read from public standards as Debian packages them.

Debian packages read (install them to regenerate; run with /usr/bin/python3, which sees their modules):
  python3-fonttools  fontTools/agl.py: the Adobe Glyph List (glyphlist.txt) and the ITC Zapf Dingbats
                     glyph list (glyph number -> character)
  fonts-urw-base35   /usr/share/fonts/type1/urw-base35/D050000L.afm: the dingbat font's codes and names
  unicode-data       /usr/share/unicode/UnicodeData.txt (character names, compatibility decompositions)
                     /usr/share/unicode/DerivedAge.txt (the Unicode version each character came with)
  python3-pdfminer   pdfminer/latin_enc.py: the Latin character set with its Standard, MacRoman,
                     WinAnsi and PDFDoc codes
  libgs10-common     /usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps (MacExpertEncoding), and
                     gs_std_e.ps, gs_il1_e.ps, gs_mro_e.ps, gs_wan_e.ps (the glyphs at the Latin
                     table's footnote codes)

Usage: gen_glyph_tables.py [--out DIR]   (default: base/text of this repository)
Exits with 77 when a source is missing, so a check can tell "not installed" from "different".
"""

import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "base", "text")
SCRIPT = "tools/gen_glyph_tables.py"

AFM = "/usr/share/fonts/type1/urw-base35/D050000L.afm"
UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt"
DERIVED_AGE = "/usr/share/unicode/DerivedAge.txt"
GS_INIT_GLOB = "/usr/share/ghostscript/*/Resource/Init"

# The dingbat glyph list the table follows gave the fourteen bracket ornaments (a85 to a96, a205,
# a206) private-use values without character names; Unicode 3.2 later encoded them (U+2768 to
# U+2775) and today's list uses those. Characters newer than this version are therefore left out.
DINGBAT_UNICODE_VERSION = (3, 1)

# Characters whose single-character compatibility equivalent the library uses (inclusive ranges);
# each equivalent is the first step of the character's decomposition in UnicodeData.txt.
COMPATIBILITY_RANGES = [
    (0x00A0, 0x00A0), (0x00B5, 0x00B5), (0x017F, 0x017F), (0x03D0, 0x03D2), (0x03D5, 0x03D6),
    (0x03F0, 0x03F2), (0x03F4, 0x03F5), (0x03F9, 0x03F9), (0x2002, 0x2006), (0x2008, 0x200A),
    (0x2024, 0x2024), (0x205F, 0x205F), (0x2107, 0x2107), (0x2135, 0x2138), (0x2160, 0x2160),
    (0x2164, 0x2164), (0x2169, 0x2169), (0x216C, 0x2170), (0x2174, 0x2174), (0x2179, 0x2179),
    (0x217C, 0x217F), (0x2E9F, 0x2E9F), (0x2EF3, 0x2EF3), (0x2F00, 0x2FD5), (0x3036, 0x3036),
    (0x3038, 0x303A), (0x3131, 0x318E), (0xFE49, 0xFE4F),
]
# The soft hyphen has no decomposition; where it shows at all it shows as a hyphen.
EXTRA_COMPATIBILITY = {0x00AD: 0x002D}


class MissingSource(Exception):
    pass


def need_file(path):
    if not os.path.isfile(path):
        raise MissingSource(path)
    return path


def ghostscript_init_dir():
    dirs = sorted(glob.glob(GS_INIT_GLOB))
    if not dirs:
        raise MissingSource(GS_INIT_GLOB)
    return dirs[-1]


# ---- sources ----

def read_glyph_list():
    """(name, value) of the glyph list's single-character names, and the dingbat characters."""
    try:
        from fontTools import agl
    except ImportError as e:
        raise MissingSource("fontTools.agl (python3-fonttools)") from e
    pairs = []
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        units = values.split()
        if len(units) == 1:  # names of character sequences have no place in a one-character map
            pairs.append((name, int(units[0], 16)))
    return pairs, agl._zapfDingbatsToUnicode


def read_dingbat_font_order():
    """Glyph names of the dingbat font in code order."""
    order = []
    for line in open(need_file(AFM), encoding="latin-1"):
        m = re.match(r"C (-?\d+) ;.*?\bN (\S+) ;", line)
        if m and int(m.group(1)) >= 0:
            order.append((int(m.group(1)), m.group(2)))
    order.sort()
    return [name for _, name in order]


def read_unicode_data():
    names, decompositions = {}, {}
    for line in open(need_file(UNICODE_DATA), encoding="utf-8"):
        fields = line.split(";")
        code = int(fields[0], 16)
        names[code] = fields[1]
        decompositions[code] = fields[5]
    return names, decompositions


def read_ages():
    ages = {}
    for line in open(need_file(DERIVED_AGE), encoding="utf-8"):
        line = line.split("#")[0].strip()
        if not line:
            continue
        codes, age = [f.strip() for f in line.split(";")]
        first, _, last = codes.partition("..")
        version = tuple(int(p) for p in age.split("."))
        for code in range(int(first, 16), int(last or first, 16) + 1):
            ages[code] = version
    return ages


def read_latin_rows():
    try:
        from pdfminer.latin_enc import ENCODING
    except ImportError as e:
        raise MissingSource("pdfminer.latin_enc (python3-pdfminer)") from e
    return [(name, std or 0, mac or 0, win or 0, pdf or 0) for name, std, mac, win, pdf in ENCODING]


def read_ps_encoding(init_dir, file_name, encoding_name, cache):
    """The 256 glyph names of an encoding vector in a PostScript resource file."""
    if encoding_name in cache:
        return cache[encoding_name]
    sources = {"StandardEncoding": "gs_std_e.ps", "ISOLatin1Encoding": "gs_il1_e.ps"}
    text = open(need_file(os.path.join(init_dir, file_name)), encoding="latin-1").read()
    text = re.sub(r"%[^\n]*", "", text)
    body = text.split("/" + encoding_name, 1)[1]
    names = []
    tokens = iter(body.split())
    for token in tokens:
        if token.startswith("/"):
            names.append(token[1:])
        elif token in sources:  # <Encoding> start count getinterval aload pop
            start, count, op = int(next(tokens)), int(next(tokens)), next(tokens)
            assert op == "getinterval", op
            base = read_ps_encoding(init_dir, sources[token], token, cache)
            names.extend(base[start:start + count])
            next(tokens), next(tokens)  # aload pop
        elif len(names) >= 256 or token in ("256", "packedarray"):
            break
    if len(names) != 256:
        raise ValueError("%s: %d codes in %s" % (file_name, len(names), encoding_name))
    cache[encoding_name] = names
    return names


# ---- tables ----

def build_glyph_table(glyph_list, dingbat_value, dingbat_order, unicode_names, ages):
    table = sorted(glyph_list, key=lambda p: p[0].encode())
    table = [(value, name) for name, value in table]
    dingbats = 0
    for glyph in dingbat_order:
        if not re.fullmatch(r"a\d+", glyph):
            continue  # the font's space is no dingbat
        char = dingbat_value(glyph)
        if char is None:
            raise ValueError("dingbat %s has no character" % glyph)
        code = ord(char)
        if ages.get(code, (99,)) > DINGBAT_UNICODE_VERSION:
            continue
        table.append((code, unicode_names[code]))
        table.append((code, glyph))
        dingbats += 1
    names = [name for _, name in table]
    if len(set(names)) != len(names):
        raise ValueError("a glyph name occurs twice")
    return table, dingbats


def build_compatibility_pairs(decompositions):
    pairs = dict(EXTRA_COMPATIBILITY)
    for first, last in COMPATIBILITY_RANGES:
        for code in range(first, last + 1):
            parts = decompositions.get(code, "").split()
            if len(parts) != 2 or not parts[0].startswith("<"):
                raise ValueError("U+%04X has no single-character compatibility decomposition" % code)
            pairs[code] = int(parts[1], 16)
    return sorted(pairs.items())


def build_latin_table(rows, init_dir):
    """Rows of the published table, then one row per footnote character with its extra codes.

    The published table gives every character a PDFDoc code; the package keeps the footnotes (second
    codes of a character in MacRoman and WinAnsi) as extra rows without one, under names that differ
    from the footnotes ("nbspace", and "space" for WinAnsi's 173). The footnotes' codes are taken
    from those rows and named by the glyph at that code in the published MacRoman and WinAnsi
    encoding vectors.
    """
    main = [r for r in rows if r[4]]
    main.sort(key=lambda r: r[0].encode())
    cache = {}
    vectors = {1: read_ps_encoding(init_dir, "gs_std_e.ps", "StandardEncoding", cache),
               2: read_ps_encoding(init_dir, "gs_mro_e.ps", "MacRomanEncoding", cache),
               3: read_ps_encoding(init_dir, "gs_wan_e.ps", "WinAnsiEncoding", cache),
               4: read_ps_encoding(init_dir, "gs_pdf_e.ps", "PDFDocEncoding", cache)}
    # The package's codes must agree with the encoding vectors.
    for row in main:
        for column in range(1, 5):
            if row[column] and vectors[column][row[column]] != row[0]:
                raise ValueError("%s: code %d of column %d disagrees" % (row[0], row[column], column))
    main_names = {r[0] for r in main}
    extra = {}
    for row in rows:
        if row[4]:
            continue
        for column in (1, 2, 3):
            code = row[column]
            if not code:
                continue
            glyph = vectors[column][code]
            if glyph not in main_names:
                raise ValueError("footnote code %d names %s" % (code, glyph))
            codes = extra.setdefault(glyph, [glyph, 0, 0, 0, 0])
            codes[column] = code
    footnotes = sorted((tuple(v) for v in extra.values()), key=lambda r: r[0].encode())
    return main + footnotes, len(main)


def build_expert_table(init_dir):
    vector = read_ps_encoding(init_dir, "gs_mex_e.ps", "MacExpertEncoding", {})
    rows = [(name, code) for code, name in enumerate(vector) if name != ".notdef"]
    rows.sort(key=lambda r: r[0].encode())
    if len({n for n, _ in rows}) != len(rows):
        raise ValueError("an expert glyph occurs twice")
    return rows


def build_value_tables(latin, latin_count, agl_values):
    """UTF-16 value per code (0 = none) of the MacRoman, WinAnsi and PDFDoc columns."""
    def fill(values, code, name):
        value = agl_values[name]
        if values[code] not in (0, value):
            raise ValueError("code %d has two values" % code)
        values[code] = value

    mac, win, pdf = [0] * 256, [0] * 256, [0] * 256
    fill(win, 149, "bullet")
    for index, (name, _, mac_code, win_code, pdf_code) in enumerate(latin):
        if mac_code:
            fill(mac, mac_code, name)
        if win_code:
            fill(win, win_code, name)
        if pdf_code and index < latin_count:
            fill(pdf, pdf_code, name)
    # WinAnsi's unassigned codes show a bullet.
    for code in range(33, 256):
        if not win[code]:
            fill(win, code, "bullet")
    for code in list(range(1, 32)) + [127]:
        mac[code] = code
    for code in (9, 10, 13):
        win[code] = pdf[code] = code
    return mac, win, pdf


# ---- output ----

def c_string(text):
    if not re.fullmatch(r"[A-Za-z0-9 .\-]+", text):
        raise ValueError("unexpected characters in %r" % text)
    return '"%s"' % text


def write_header(path, counts):
    text = """// Built-in tables of public standards: glyph names, compatibility equivalents, the Latin
// character set and its codes, the expert set.
// Generated by %(script)s; do not edit.
// clang-format off
#pragma once

#include <cstdint>

// One glyph-name pair; the table ends with a pair whose name is null.
struct GGlyphPair {
    uint16_t code;
    const char* name;
};

// A character and its single-character compatibility equivalent; the table ends with {0, 0}.
struct GCompatibilityPair {
    uint16_t character;
    uint16_t equivalent;
};

// A glyph of the Latin character set with its codes (0 = not encoded).
struct GLatinRow {
    uint8_t standard;
    uint8_t macRoman;
    uint8_t winAnsi;
    uint8_t pdfDoc;
    const char* name;
};

// A glyph of the expert set with its MacExpertEncoding code.
struct GExpertRow {
    uint8_t code;
    const char* name;
};

// The glyph list's single-character names in byte order of the name, then two pairs per dingbat
// (character name, dingbat glyph name) in the dingbat font's code order.
constexpr int kGlyphTableCount = %(glyphs)d;
constexpr int kGlyphListCount = %(glyph_list)d;
extern const GGlyphPair kGlyphTable[kGlyphTableCount + 1];

constexpr int kCompatibilityPairCount = %(compat)d;
extern const GCompatibilityPair kCompatibilityPairs[kCompatibilityPairCount + 1];

// The characters in byte order of the name, then the footnote rows with a character's second codes.
constexpr int kLatinTableCount = %(latin)d;
constexpr int kLatinCharacterCount = %(latin_main)d;
extern const GLatinRow kLatinTable[kLatinTableCount];

constexpr int kExpertTableCount = %(expert)d;
extern const GExpertRow kExpertTable[kExpertTableCount];

// UTF-16 value of each code (0 = no character).
extern const uint16_t kMacRomanValues[256];
extern const uint16_t kWinAnsiValues[256];
extern const uint16_t kPDFDocValues[256];
""" % counts
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def write_source(path, glyphs, dingbats, compat, latin, expert, mac, win, pdf):
    out = []
    emit = out.append
    emit("// Generated by %s; do not edit." % SCRIPT)
    emit("// clang-format off")
    emit("#include \"GGlyphTables.h\"")
    emit("")
    emit("// Debian python3-fonttools, fontTools/agl.py: the Adobe Glyph List (glyphlist.txt) and the")
    emit("// ITC Zapf Dingbats glyph list. fonts-urw-base35, %s:" % AFM)
    emit("// the dingbats' code order. unicode-data, %s: character names;" % UNICODE_DATA)
    emit("// %s: only dingbats that Unicode %d.%d encodes." % ((DERIVED_AGE,) + DINGBAT_UNICODE_VERSION))
    emit("const GGlyphPair kGlyphTable[kGlyphTableCount + 1] = {")
    for index, (code, name) in enumerate(glyphs):
        if index == len(glyphs) - 2 * dingbats:
            emit("    // Dingbats: character name, then glyph name.")
        emit("    {0x%04X, %s}," % (code, c_string(name)))
    emit("    {0x0000, nullptr},")
    emit("};")
    emit("")
    emit("// Debian unicode-data, %s: first step of the compatibility decomposition;" % UNICODE_DATA)
    emit("// the soft hyphen's hyphen is the library's own.")
    emit("const GCompatibilityPair kCompatibilityPairs[kCompatibilityPairCount + 1] = {")
    for character, equivalent in compat:
        emit("    {0x%04X, 0x%04X}," % (character, equivalent))
    emit("    {0x0000, 0x0000},")
    emit("};")
    emit("")
    emit("// Debian python3-pdfminer, pdfminer/latin_enc.py: the Latin character set with its codes;")
    emit("// footnote codes named by libgs10-common's gs_mro_e.ps and gs_wan_e.ps.")
    emit("// {Standard, MacRoman, WinAnsi, PDFDoc, name}")
    emit("const GLatinRow kLatinTable[kLatinTableCount] = {")
    for name, std, mac_code, win_code, pdf_code in latin:
        emit("    {%d, %d, %d, %d, %s}," % (std, mac_code, win_code, pdf_code, c_string(name)))
    emit("};")
    emit("")
    emit("// Debian libgs10-common, Resource/Init/gs_mex_e.ps: MacExpertEncoding.")
    emit("const GExpertRow kExpertTable[kExpertTableCount] = {")
    for name, code in expert:
        emit("    {%d, %s}," % (code, c_string(name)))
    emit("};")
    for title, label, values in (
            ("the MacRoman column, and codes 1 to 31 and 127 as themselves", "kMacRomanValues", mac),
            ("the WinAnsi column, bullets at its unassigned codes, tab, line feed, return", "kWinAnsiValues", win),
            ("the PDFDoc column, tab, line feed, return", "kPDFDocValues", pdf)):
        emit("")
        emit("// Glyph-list values of %s." % title)
        emit("const uint16_t %s[256] = {" % label)
        for row in range(0, 256, 8):
            emit("    " + " ".join("0x%04X," % v for v in values[row:row + 8]))
        emit("};")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="folder for GGlyphTables.h/.cpp")
    args = parser.parse_args()
    try:
        glyph_list, dingbat_value = read_glyph_list()
        dingbat_order = read_dingbat_font_order()
        unicode_names, decompositions = read_unicode_data()
        ages = read_ages()
        latin_rows = read_latin_rows()
        init_dir = ghostscript_init_dir()
        glyphs, dingbats = build_glyph_table(glyph_list, dingbat_value, dingbat_order, unicode_names, ages)
        compat = build_compatibility_pairs(decompositions)
        latin, latin_count = build_latin_table(latin_rows, init_dir)
        expert = build_expert_table(init_dir)
    except MissingSource as e:
        print("gen_glyph_tables: missing source: %s" % e, file=sys.stderr)
        return 77
    agl_values = dict(glyph_list)
    mac, win, pdf = build_value_tables(latin, latin_count, agl_values)
    counts = {"script": SCRIPT, "glyphs": len(glyphs), "glyph_list": len(glyph_list),
              "compat": len(compat), "latin": len(latin), "latin_main": latin_count,
              "expert": len(expert)}
    os.makedirs(args.out, exist_ok=True)
    write_header(os.path.join(args.out, "GGlyphTables.h"), counts)
    write_source(os.path.join(args.out, "GGlyphTables.cpp"), glyphs, dingbats, compat, latin, expert,
                 mac, win, pdf)
    return 0


if __name__ == "__main__":
    sys.exit(main())
