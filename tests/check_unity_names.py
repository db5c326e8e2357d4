#!/usr/bin/env python3
"""A target's sources are compiled in batches (one translation unit of several sources), so a
helper that one source keeps to itself (an unnamed namespace or a static) meets the helpers of
the other sources of its target. Two helpers of one name then either fail to compile or,
worse, overload each other and a call binds to the other file's helper. This lists every such
name that two sources of one target share and fails when there is any.

Usage: check_unity_names.py <build>/compile_commands.json
"""
import collections, json, os, re, shlex, subprocess, sys

KINDS = {"function", "variable", "class", "struct", "typedef", "union", "enum", "alias"}

def target_of(entry):
    out = entry.get("output")
    if not out:
        args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        out = args[args.index("-o") + 1] if "-o" in args else ""
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
    return m.group(1) if m else None

def sources_of(entry):
    f = entry["file"]
    if "/Unity/unity_" not in f:
        return [f]
    with open(f, errors="replace") as h:
        return re.findall(r'^#include "([^"]+)"', h.read(), re.M)

# gtest's macros read as functions; PrintTo is meant to be overloaded per type.
IGNORED = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "PrintTo", "KV_TEST_HELPER"}

def private_names(paths):
    """{path: names} of what each source keeps to itself, from one ctags run."""
    res = subprocess.run([os.environ.get("KV_CTAGS", "ctags"), "--output-format=json", "--fields=+sKf", "--extras=-q",
                          "--c++-kinds=fvcsgtu", "--language-force=C++", "-f", "-"] + sorted(paths),
                         capture_output=True, text=True, check=True)
    names = collections.defaultdict(set)
    for line in res.stdout.splitlines():
        t = json.loads(line)
        if t.get("_type") != "tag" or t.get("kind") not in KINDS or t["name"] in IGNORED:
            continue
        scope = t.get("scope")
        if scope is not None:
            if re.fullmatch(r"__anon\w+", scope):
                names[t["path"]].add(t["name"])
        elif t.get("file") and t.get("kind") in ("function", "variable"):
            names[t["path"]].add(t["name"])
    return names

def header_globals(root):
    """Functions that project headers declare at global scope: a private helper of the same
    name overloads them in a batch, so a call elsewhere in the batch may bind to it."""
    headers = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith(("build", ".")) and x != "fuzz"]
        headers += [os.path.join(d, f) for f in files if f.endswith(".h")]
    res = subprocess.run([os.environ.get("KV_CTAGS", "ctags"), "--output-format=json", "--fields=+sK",
                          "--extras=-q", "--c++-kinds=fp", "--language-force=C++", "-f", "-"] + sorted(headers),
                         capture_output=True, text=True, check=True)
    out = collections.defaultdict(set)
    for line in res.stdout.splitlines():
        t = json.loads(line)
        if t.get("_type") == "tag" and t.get("scope") is None:
            out[t["name"]].add(os.path.relpath(t["path"], root))
    return out

def main():
    entries = json.load(open(sys.argv[1]))
    targets = collections.defaultdict(set)
    for e in entries:
        t = target_of(e)
        if not t:
            continue
        for s in sources_of(e):
            if s.endswith(".cpp") and "_autogen/" not in s and "/build" not in os.path.relpath(s, os.path.dirname(sys.argv[1])):
                targets[t].add(s)
    private = private_names(set().union(*targets.values()))
    bad = 0
    for t, files in sorted(targets.items()):
        where = collections.defaultdict(list)
        for f in sorted(files):
            for n in private.get(f, ()):
                where[n].append(f)
        for n, fs in sorted(where.items()):
            if len(fs) > 1:
                bad += 1
                print(f"{t}: '{n}' is private to more than one source: " + " ".join(os.path.relpath(f) for f in fs))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shared = header_globals(root)
    for f, names in sorted(private.items()):
        for n in sorted(names & shared.keys()):
            bad += 1
            print(f"{os.path.relpath(f)}: private '{n}' has the name of a function of " + " ".join(sorted(shared[n])))
    if bad:
        print(f"{bad} private names repeated within a target: give each a name of its own or share one copy")
        return 1
    print("private names unique within every target")
    return 0

if __name__ == "__main__":
    sys.exit(main())
