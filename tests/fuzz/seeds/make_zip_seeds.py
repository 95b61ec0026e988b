#!/usr/bin/env python3
"""Writes the seed corpus of zip_unzip_fuzz into the folder given (the
corpus's zip_unzip_fuzz folder): archives whose entries climb out of the
target folder, name absolute places, are links, or declare sizes far beyond
their bytes, each beside a plain entry."""
import io
import os
import struct
import sys
import zipfile


def archive(entries):
    """entries: (name, data, external attributes or None, compress)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, attributes, compress in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
            info.create_system = 3  # Unix, whose mode bits are the high half of the attributes
            if attributes is not None:
                info.external_attr = attributes
            z.writestr(info, data)
    return bytearray(out.getvalue())


def declare_size(data, name, size):
    """Sets the uncompressed size that the local and the central header of
    the entry name declare."""
    encoded = name.encode()
    for signature, size_at, name_length_at, name_at in ((b"PK\x03\x04", 22, 26, 30), (b"PK\x01\x02", 24, 28, 46)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from("<H", data, at + name_length_at)[0]
            if data[at + name_at:at + name_at + length] == encoded:
                struct.pack_into("<I", data, at + size_at, size)
            at = data.find(signature, at + 4)
    return data


LINK = (0o120777 << 16)
seeds = {
    "climbing.zip": archive([("../up.txt", b"up", None, False), ("a/../../up2.txt", b"up", None, False),
                             ("..\\up3.txt", b"up", None, False), ("plain.txt", b"plain", None, False)]),
    "absolute.zip": archive([("/tmp/qz-absolute.txt", b"abs", None, False), ("\\abs.txt", b"abs", None, False),
                             ("C:/abs.txt", b"abs", None, False), ("C:abs.txt", b"abs", None, False),
                             ("plain.txt", b"plain", None, False)]),
    # A link to the root, then an entry through it; and one through the link
    # that the target folder holds.
    "links.zip": archive([("root", b"/", LINK, False), ("root/tmp/through.txt", b"x", None, False),
                          ("lnk/through.txt", b"x", None, False), ("sub/", b"", 0o40755 << 16, False),
                          ("sub/plain.txt", b"plain", None, True)]),
    # Entries that claim 4 GB and 200 MB for a few bytes, one deflated, and
    # one that claims 100 bytes and holds a megabyte of zeros.
    "claimed_sizes.zip": declare_size(declare_size(declare_size(
        archive([("huge.bin", b"0123456789", None, True), ("large.bin", b"0123456789", None, False),
                 ("small.bin", bytes(1 << 20), None, True), ("plain.txt", b"plain", None, False)]),
        "huge.bin", 0xFFFFFFF0), "large.bin", 200 << 20), "small.bin", 100),
    # More unpacked bytes than the limits allow, from a few kilobytes.
    "zeros.zip": archive([("zeros.bin", bytes(8 << 20), None, True), ("plain.txt", b"plain", None, False)]),
}
folder = sys.argv[1]
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
