#!/usr/bin/env python3
"""Prints the machine-wide settings hive of the emulated registry as the text of a configuration
file, for scripts/run.sh: a key a line "[HKEY_LOCAL_MACHINE\\<path>]", its text values
"<name>"="<value>" below it (other values are left out). Prints nothing for a hive that is not
there, cannot be read or is not whole (the program then starts on fresh settings).

The hive's format is the one platform/registry/Hive.h describes:
    KestrovaRegistryHive 1
    K "<path>"                       components percent-encoded, joined by '\\'
    V "<name>" <type> :<hex data>
    End
Each line is read once, so the time grows with the file's size, whatever the size of a value.
"""
import sys
import urllib.parse

REG_SZ, REG_EXPAND_SZ = 1, 2


def name(token):
    # A quoted, percent-encoded token, as UTF-8 bytes.
    return urllib.parse.unquote_to_bytes(token[1:-1])


def as_configuration(text):
    lines = text.split(b"\n")
    lines = [line[:-1] if line.endswith(b"\r") else line for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    if len(lines) < 2 or lines[0] != b"KestrovaRegistryHive 1" or lines[-1] != b"End":
        return []
    out = []
    for line in lines[1:-1]:
        parts = line.split(b" ")
        if len(parts) == 2 and parts[0] == b"K":
            out.append(b"[HKEY_LOCAL_MACHINE\\" + name(parts[1]) + b"]")
        elif len(parts) == 4 and parts[0] == b"V" and parts[2] in (b"%d" % REG_SZ, b"%d" % REG_EXPAND_SZ):
            data = bytes.fromhex(parts[3][1:].decode("ascii"))
            out.append(b'"' + name(parts[1]) + b'"="' + data.split(b"\0", 1)[0] + b'"')
        elif not parts or parts[0] not in (b"K", b"V"):
            return []
    return out


def main(argv):
    try:
        with open(argv[1], "rb") as f:
            text = f.read()
    except OSError:
        return 0
    try:
        lines = as_configuration(text)
    except ValueError:
        return 0
    if lines:
        sys.stdout.buffer.write(b"\n".join(lines) + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
