#!/usr/bin/env python3
"""Prints the machine-wide settings hive of the emulated registry as the text of a configuration
file, for scripts/run.sh: a key a line "[HKEY_LOCAL_MACHINE\\<path>]", its text values
"<name>"="<value>" below it (other values are left out). Prints nothing for a hive that is not
there, cannot be read or is not whole (the program then starts on fresh settings), and, as the
program reads it, nothing for what is no regular file (a named pipe is never waited on, a device
never read without end) or for a file past the program's bound of 64 MB; the program itself
tells the user of those.

The hive's format is the one platform/registry/Hive.h describes:
    KestrovaRegistryHive 1
    K "<path>"                       components percent-encoded, joined by '\\'
    V "<name>" <type> :<hex data>
    End
Each line is read once, so the time grows with the file's size, whatever the size of a value.
"""
import os
import stat
import sys
import urllib.parse

REG_SZ, REG_EXPAND_SZ = 1, 2
# The largest settings file the program reads (MaxHiveFileBytes in platform/registry).
MAX_HIVE_BYTES = 64 * 1024 * 1024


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


def read_bounded(path):
    """The file's bytes, opened without waiting; None for what is no regular file or is larger
    than the program reads, with a line on stderr that says so."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    with os.fdopen(fd, "rb") as f:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            print("hive_settings.py: %s is no regular file: not read" % path, file=sys.stderr)
            return None
        text = f.read(MAX_HIVE_BYTES + 1)
        if len(text) > MAX_HIVE_BYTES:
            print("hive_settings.py: %s is larger than the %d MB the program reads: not read"
                  % (path, MAX_HIVE_BYTES // (1024 * 1024)), file=sys.stderr)
            return None
        return text


def main(argv):
    try:
        text = read_bounded(argv[1])
    except OSError:
        return 0
    if text is None:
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
