#!/usr/bin/env python3
"""Refuses a source file that defines members of a class declared in another library folder:
such a class has its body split over two libraries, which the include order cannot see (a lower
folder's class whose members need a higher folder links only in programs that link both).
A definition is a line starting at column 0 with `Class::member(` (or `Class<...>::`,
`Class::~Class(`, `Class::operator`, a static data member `Class::name =`/`{`/`;`), where
Class is declared with a body in a header of exactly one other folder and not in the file's
own folder or the file itself. The scan reads declarations, not a full parse.
Usage: check_member_homes.py ROOT LAYERS [ALLOW]
  ROOT: the Engine folder (ROOT/Platform, ROOT/GameEngine/<layer>); LAYERS: a,b,c;
  ALLOW: a file of `path Class  # reason` lines (path relative to ROOT/GameEngine, or to ROOT
  for Platform/ and Tools/) accepted
  as they are. Prints each offence and exits 1 when there is one."""
import os, re, sys

CLASS_RE = re.compile(r'^\s*(?:template\s*<[^;{]*>\s*)?(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?'
                      r'(?:GE_\w+\s+)?(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{', re.M)
DEF_RE = re.compile(r'^(?!\s)(?!return\b)[^;{}()=#/]*?\b(\w+)(?:<[^<>;{}()]*>)?::(~?\w+|operator\b)\s*(\(|=|\{|;)', re.M)


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def walk(root, layers):
    # The tools (ROOT/Tools) are a folder of their own above every layer.
    for layer in layers + ['Tools']:
        if layer in ('Platform', 'Tools'):
            base = os.path.join(root, layer)
        else:
            base = os.path.join(root, 'GameEngine', layer)
        for d, _, files in os.walk(base):
            for f in sorted(files):
                yield layer, os.path.join(d, f)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    root, layers = os.path.abspath(argv[1]), argv[2].split(',')
    allowed = set()
    if len(argv) > 3 and argv[3]:
        for line in open(argv[3]):
            line = line.split('#', 1)[0].split()
            if len(line) == 2:
                allowed.add((line[0], line[1]))
    homes = {}  # class name -> folders whose headers declare it with a body
    sources = []
    for layer, path in walk(root, layers):
        if path.endswith(('.h', '.hpp', '.inl')):
            for name in CLASS_RE.findall(strip_comments(open(path, errors='replace').read())):
                homes.setdefault(name, set()).add(layer)
        elif path.endswith(('.cpp', '.c')):
            sources.append((layer, path))
    offences = []
    for layer, path in sources:
        text = strip_comments(open(path, errors='replace').read())
        local = set(CLASS_RE.findall(text))
        rel = os.path.relpath(path, root if layer in ('Platform', 'Tools') else os.path.join(root, 'GameEngine'))
        seen = set()
        for m in DEF_RE.finditer(text):
            name = m.group(1)
            where = homes.get(name)
            if not where or layer in where or name in local or len(where) != 1 or name in seen:
                continue
            seen.add(name)
            if (rel, name) in allowed:
                continue
            offences.append(f'{rel} defines members of {name}, declared in {next(iter(where))}/')
    for o in offences:
        print(o)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
