#!/usr/bin/env python3
# Makes target.lnk: a Windows shortcut (MS-SHLLINK) to the folder
# C:\Photos\Target with a description, a working folder and arguments, as the
# Windows shell writes one for a folder; lnkinfo (liblnk-utils) reads it back.
import struct

def utf16(s):
    return struct.pack("<H", len(s)) + s.encode("utf-16-le")

flags = 0x02 | 0x04 | 0x10 | 0x20 | 0x80  # link info, name, working dir, arguments, Unicode
header = (struct.pack("<I", 0x4C) + bytes.fromhex("0114020000000000c000000000000046")
          + struct.pack("<II", flags, 0x10) + bytes(24) + struct.pack("<IiIHHII", 0, 0, 1, 0, 0, 0, 0))
assert len(header) == 76

volume = struct.pack("<IIII", 0x11, 3, 0x1234ABCD, 0x10) + b"\0"
base = b"C:\\Photos\\Target\0"
suffix = b"\0"
info_header = 0x1C
volume_at = info_header
base_at = volume_at + len(volume)
suffix_at = base_at + len(base)
size = suffix_at + len(suffix)
link_info = struct.pack("<IIIIIII", size, info_header, 1, volume_at, base_at, 0, suffix_at) + volume + base + suffix

strings = utf16("Pictures to convert") + utf16("C:\\Photos") + utf16("/portable")
with open("target.lnk", "wb") as f:
    f.write(header + link_info + strings + struct.pack("<I", 0))
