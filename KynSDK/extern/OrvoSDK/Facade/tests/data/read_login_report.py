#!/usr/bin/env python3
"""Reads the login process report's data with Python's zlib and json, independently of the SDK.

    python3 read_login_report.py <file>

The data is 0x00 0x01, a big-endian u16 length n, then n bytes of a zlib stream holding a JSON
object. Prints that object as JSON; exits 1 when the data does not read as such.
"""

import json
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 4 or data[0] != 0 or data[1] != 1:
        return 1
    (length,) = struct.unpack(">H", data[2:4])
    if len(data) != 4 + length:
        return 1
    body = json.loads(zlib.decompress(data[4:]).decode("utf-8"))
    if not isinstance(body, dict):
        return 1
    json.dump(body, sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
