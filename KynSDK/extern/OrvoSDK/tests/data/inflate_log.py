#!/usr/bin/env python3
"""Reads an error-log day file of the login SDK with Python's zlib, independently of the SDK.

    python3 inflate_log.py <file>

The file is a list of batches (u32 big-endian length, zlib stream). Prints one JSON array of the
inflated batches; exits 1 when the file does not read as such a list.
"""

import json
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], "rb").read()
    batches = []
    offset = 0
    while offset < len(data):
        if len(data) - offset < 4:
            return 1
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        block = data[offset + 4:offset + 4 + length]
        if len(block) != length:
            return 1
        batches.append(zlib.decompress(block).decode("utf-8"))
        offset += 4 + length
    json.dump(batches, sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
