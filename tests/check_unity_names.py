#!/usr/bin/env python3
"""A target's sources are compiled in batches (one translation unit of several sources), so a
helper that one source keeps to itself (an unnamed namespace or a static) meets the helpers of
the other sources of its target. Two helpers of one name then either fail to compile or,
worse, overload each other and a call binds to the other file's helper. This lists every such
name that two sources of one target share and fails when there is any.

A batch also carries what one source brings to file scope (`using X::f;`, `using namespace X;`)
into the sources after it, and every header any of its sources includes: a private helper that
meets such a name, two namespaces brought to file scope that declare one name, or a header name
that is a namespace in one header and something else in another, breaks a batch as soon as the
grouping brings the two together.

Usage: check_unity_names.py <build>/compile_commands.json
"""
import collections, json, os, re, shlex, subprocess, sys

KINDS = {"function", "variable", "class", "struct", "typedef", "union", "enum", "alias"}

def args_of(entry):
    return shlex.split(entry["command"]) if "command" in entry else entry["arguments"]

def tags(kinds, fields, paths):
    """The tags of one ctags run over paths (C++ kinds given by their letters)."""
    res = subprocess.run([os.environ.get("KV_CTAGS", "ctags"), "--output-format=json", "--fields=" + fields, "--extras=-q",
                          "--c++-kinds=" + kinds, "--language-force=C++", "-f", "-"] + sorted(paths),
                         capture_output=True, text=True, check=True)
    for line in res.stdout.splitlines():
        t = json.loads(line)
        if t.get("_type") == "tag":
            yield t

def target_of(entry):
    out = entry.get("output")
    if not out:
        args = args_of(entry)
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
    names = collections.defaultdict(set)
    for t in tags("fvcsgtu", "+sKf", paths):
        if t.get("kind") not in KINDS or t["name"] in IGNORED:
            continue
        scope = t.get("scope")
        if scope is not None:
            if re.fullmatch(r"__anon\w+", scope):
                names[t["path"]].add(t["name"])
        elif t.get("file") and t.get("kind") in ("function", "variable"):
            names[t["path"]].add(t["name"])
    return names

def header_names(root):
    """{header: ([(name, kind)] declared at global scope, {namespace: names declared directly
    in it})} of every project header."""
    headers = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith(("build", ".")) and x != "fuzz"]
        headers += [os.path.join(d, f) for f in files if f.endswith(".h")]
    out = {h: ([], collections.defaultdict(set)) for h in headers}
    for t in tags("fpcsgtunvx", "+sK", headers):
        scope = t.get("scope")
        if scope is None:
            out[t["path"]][0].append((t["name"], t["kind"]))
        elif t.get("scopeKind") == "namespace" and not re.fullmatch(r"__anon\w+", scope):
            out[t["path"]][1][scope].add(t["name"])
    return out

def usings(paths):
    """{path: ([names of using-declarations], [namespaces of using-directives])} at file scope."""
    out = collections.defaultdict(lambda: ([], []))
    for t in tags("NU", "+sK", paths):
        if t.get("scope") is not None:
            continue
        if t.get("kind") == "name":
            out[t["path"]][0].append(t["name"])
        elif t.get("kind") == "using":
            out[t["path"]][1].append(t["name"])
    return out

def include_dirs(entry):
    args = args_of(entry)
    dirs = set()
    for i, a in enumerate(args):
        if a == "-I" and i + 1 < len(args):
            dirs.add(os.path.normpath(args[i + 1]))
        elif a.startswith("-I"):
            dirs.add(os.path.normpath(a[2:]))
    return dirs

def main():
    entries = json.load(open(sys.argv[1]))
    targets = collections.defaultdict(set)
    dirs = collections.defaultdict(set)
    for e in entries:
        t = target_of(e)
        if not t:
            continue
        dirs[t] |= include_dirs(e)
        for s in sources_of(e):
            if s.endswith(".cpp") and "_autogen/" not in s and "/build" not in os.path.relpath(s, os.path.dirname(sys.argv[1])):
                targets[t].add(s)
    sources = set().union(*targets.values())
    private = private_names(sources)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    headers = header_names(root)
    used = usings(sources)
    clashes = {}
    bad = 0
    for t, files in sorted(targets.items()):
        # The headers a batch of this target can see: those on its include path or beside its sources.
        seen = dirs[t] | {os.path.dirname(f) for f in files}
        visible = [h for h in headers if os.path.dirname(h) in seen]
        globals_ = collections.defaultdict(lambda: collections.defaultdict(set))
        members = collections.defaultdict(set)
        for h in visible:
            for n, k in headers[h][0]:
                globals_[n][k].add(os.path.relpath(h, root))
            for ns, names in headers[h][1].items():
                members[ns] |= names
        where = collections.defaultdict(list)
        for f in sorted(files):
            for n in private.get(f, ()):
                where[n].append(f)
        for n, fs in sorted(where.items()):
            if len(fs) > 1:
                bad += 1
                print(f"{t}: '{n}' is private to more than one source: " + " ".join(os.path.relpath(f) for f in fs))
        brought = collections.defaultdict(set)
        for f in files:
            declared, directives = used.get(f, ([], []))
            for n in declared:
                brought[n].add(f)
            for ns in directives:
                for n in members.get(ns, ()):
                    brought[n].add(f)
        for n, fs in sorted(where.items()):
            others = sorted(brought.get(n, set()) - set(fs))
            if others:
                bad += 1
                print(f"{t}: private '{n}' of " + " ".join(os.path.relpath(f) for f in fs) +
                      f" meets the '{n}' that a using brings to file scope in " + " ".join(os.path.relpath(f) for f in others))
            if n in globals_:
                bad += 1
                print(f"{t}: private '{n}' of " + " ".join(os.path.relpath(f) for f in fs) + " has the name of a " +
                      "/".join(sorted(globals_[n])) + " of " + " ".join(sorted(set().union(*globals_[n].values()))))
        # Two namespaces that sources of the target bring to file scope and that declare one
        # name: a batch holding both makes every unqualified use of it ambiguous or, where the
        # two overload, binds it to whichever fits better.
        directives = sorted({ns for f in files for ns in used.get(f, ([], []))[1]})
        for i, a in enumerate(directives):
            for b in directives[i + 1:]:
                for n in sorted(members.get(a, set()) & members.get(b, set())):
                    bad += 1
                    print(f"{t}: '{n}' is declared in both namespaces {a} and {b}, which its sources bring to file scope")
        for n, kinds in globals_.items():
            if "namespace" in kinds and len(kinds) > 1:
                others = sorted(set().union(*(v for k, v in kinds.items() if k != "namespace")))
                clashes[n] = (f"'{n}' is a namespace in " + " ".join(sorted(kinds["namespace"])) + " and a " +
                              "/".join(sorted(k for k in kinds if k != "namespace")) + " in " + " ".join(others))
    # Headers that cannot meet in one batch: said once, not for every target that sees both.
    for n, text in sorted(clashes.items()):
        bad += 1
        print(text)
    if bad:
        print(f"{bad} names that a batch of sources would declare twice: give each a name of its own or share one copy")
        return 1
    print("private names unique within every target")
    return 0

if __name__ == "__main__":
    sys.exit(main())
