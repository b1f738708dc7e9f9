#!/usr/bin/env python3
"""Writes cmake/UnityApart.cmake: the files of one library or test program that must not share a
unity batch. It finds names local to a file (anonymous namespace or static at namespace scope)
that another file of the same target defines too, and local names that another file sees through
a file-scope using-directive or a header of the project. The scan reads declarations, not a full
parse: a clash it misses fails the unity build and gets a rename or a hand-made entry.
Usage: python3 scripts/unity_apart.py [tree] (default: the tree holding this script)."""
import os, re, sys, collections

def strip(src):
    # remove comments, strings, chars, preprocessor lines
    out=[]; i=0; n=len(src)
    while i<n:
        c=src[i]
        if src.startswith('//',i):
            j=src.find('\n',i); i=n if j<0 else j; continue
        if src.startswith('/*',i):
            j=src.find('*/',i+2); i=n if j<0 else j+2; out.append(' '); continue
        if c=='R' and src.startswith('R"',i):
            m=re.match(r'R"([^(]*)\(',src[i:])
            if m:
                end=')'+m.group(1)+'"'; j=src.find(end,i); i=n if j<0 else j+len(end); out.append('""'); continue
        if c=='"' or c=="'":
            j=i+1
            while j<n and src[j]!=c:
                if src[j]=='\\': j+=1
                j+=1
            i=j+1; out.append('""'); continue
        if c=='#' and (i==0 or src[i-1]=='\n' or src[:i].rstrip(' \t').endswith('\n')):
            j=i
            while True:
                k=src.find('\n',j)
                if k<0: j=n; break
                if src[k-1]=='\\': j=k+1; continue
                j=k; break
            i=j; continue
        out.append(c); i+=1
    return ''.join(out)

KW=set('if while for switch return sizeof alignof decltype operator static_assert new delete catch'.split())
def names(path):
    s=strip(open(path,errors='replace').read())
    res=set()
    # walk braces, track anonymous namespace regions at namespace scope
    stack=[]  # entries: 'ns','anon','other'
    i=0; n=len(s); stmt_start=0
    def scope_is_ns():
        return all(x in('ns','anon') for x in stack)
    def in_anon(): return 'anon' in stack
    while i<n:
        c=s[i]
        if c=='{':
            head=s[stmt_start:i]
            m=re.search(r'\bnamespace\s*([\w:]*)\s*$',head)
            if m and scope_is_ns():
                stack.append('anon' if m.group(1)=='' else 'ns')
            else:
                if scope_is_ns(): decl(head, in_anon(), res)
                stack.append('other')
            i+=1; stmt_start=i; continue
        if c=='}':
            if stack: stack.pop()
            i+=1; stmt_start=i; continue
        if c==';':
            if scope_is_ns(): decl(s[stmt_start:i], in_anon(), res)
            i+=1; stmt_start=i; continue
        i+=1
    return res

def decl(head, anon, res):
    h=' '.join(head.split())
    if not h: return
    is_static=re.match(r'(template\s*<[^>]*>\s*)?(static|static\s+inline|inline\s+static|static\s+constexpr|constexpr\s+static)\b',h) is not None
    if h.startswith('using namespace'): res.add('<using namespace '+h[16:].strip()+'>'); return
    if not (anon or is_static): return
    m=re.match(r'using\s+(typename\s+)?([\w:]+)::(\w+)\s*$',h)
    if m: res.add(m.group(3)+'\x00'+m.group(2)+'::'+m.group(3)); return
    m=re.match(r'using\s+(\w+)\s*=\s*(.*)$',h)
    if m: res.add(m.group(1)+'\x00'+m.group(2).replace(' ','')); return
    m=re.match(r'(template\s*<.*>\s*)?(struct|class|union|enum(\s+class|\s+struct)?)\s+(\w+)',h)
    if m and '(' not in h.split(m.group(4))[0]: res.add(m.group(4)); return
    if h.startswith('TEST') or h.startswith('extern'): return
    # function: name before first '(' at depth 0
    depth=0
    for k,ch in enumerate(h):
        if ch=='<': depth+=1
        elif ch=='>': depth=max(0,depth-1)
        elif ch=='(' :
            pre=h[:k].rstrip()
            m=re.search(r'(\w+)$',pre)
            if m and m.group(1) not in KW and '=' not in pre:
                res.add(m.group(1)); return
            break
        elif ch=='=' or ch=='{':
            break
    m=re.match(r'([^=({]*?)(\w+)\s*(\[[^\]]*\])?\s*(=|\{|$)',h)
    if m and m.group(2) not in KW:
        res.add(m.group(2))

GLOBAL={}
def ns_names(path, table):
    """Names declared directly in each named namespace of a header (for using-directives), and
    the header's global names (GLOBAL)."""
    glob=set(); GLOBAL[os.path.normpath(path)]=glob
    s=strip(open(path,errors='replace').read())
    stack=[]; i=0; n=len(s); start=0
    while i<n:
        c=s[i]
        if c=='{':
            head=s[start:i]
            m=re.search(r'\bnamespace\s*([\w:]*)\s*$',head)
            if m and all(x!='other' for x in stack):
                stack.append(m.group(1) or 'anon')
            else:
                if stack and all(x!='other' for x in stack) and stack[-1]!='anon':
                    got=set(); decl(head, True, got); table[stack[-1]].update(got)
                elif not stack:
                    decl(head, True, glob)
                stack.append('other')
            i+=1; start=i; continue
        if c=='}':
            if stack: stack.pop()
            i+=1; start=i; continue
        if c==';':
            if stack and all(x!='other' for x in stack) and stack[-1]!='anon':
                got=set(); decl(s[start:i], True, got); table[stack[-1]].update(got)
            elif not stack:
                decl(s[start:i], True, glob)
            i+=1; start=i; continue
        i+=1

def targets(root):
    t=collections.defaultdict(list)
    eng=os.path.join(root,'Engine')
    for d,_,fs in os.walk(eng):
        for f in fs:
            if f.endswith('.cpp'):
                rel=os.path.relpath(d,eng).split(os.sep)
                key='Platform' if rel[0]=='Platform' else ('GameEngine/'+rel[1] if len(rel)>1 else 'main:'+f)
                t[key].append(os.path.join(d,f))
    for f in os.listdir(os.path.join(root,'bench')):
        if f.endswith('.cpp'): t['bench'].append(os.path.join(root,'bench',f))
    tests=os.path.join(root,'tests')
    for d,_,fs in os.walk(tests):
        for f in fs:
            if not f.endswith('.cpp'): continue
            rel=os.path.relpath(d,tests).split(os.sep)
            sub=rel[0]
            if f.endswith('_threads_test.cpp'): kind='threads'
            elif f.endswith('_program_test.cpp'): kind='program'
            elif f.endswith('_pictures_test.cpp'): kind='pictures'
            else: kind=''
            p=os.path.join(d,f)
            if sub=='support' or (len(rel)>1 and rel[1]=='support'):
                for k in ['','threads','program','pictures']:
                    t['tests/%s%s'%(sub if sub!='support' else '*',':'+k if k else '')].append(p)
            else:
                t['tests/%s%s'%(sub,':'+kind if kind else '')].append(p)
    # tests/support joins every test program
    common=[p for k,v in t.items() if k.startswith('tests/*') for p in v]
    for k in list(t):
        if k.startswith('tests/') and not k.startswith('tests/*'):
            kind=k.split(':')[1] if ':' in k else ''
            t[k]+= [p for p in t.get('tests/*'+(':'+kind if kind else ''),[])]
    for k in [k for k in t if k.startswith('tests/*')]: del t[k]
    return t

root=sys.argv[1] if len(sys.argv)>1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),'..')
root=os.path.normpath(root)
CLASHES=[]
total=0
NS=collections.defaultdict(set)
for d,_,fs in os.walk(root):
    if '/build' in d or '/.git' in d: continue
    for f in fs:
        if f.endswith('.h'): ns_names(os.path.join(d,f), NS)
INC_DIRS=[os.path.join(root,'tests'),os.path.join(root,'Engine','GameEngine'),os.path.join(root,'Engine')]
CLOSURE={}
def includes(path):
    out=[]
    for m in re.finditer(r'^\s*#\s*include\s*"([^"]+)"',open(path,errors='replace').read(),re.M):
        for d in [os.path.dirname(path)]+INC_DIRS:
            q=os.path.normpath(os.path.join(d,m.group(1)))
            if os.path.exists(q): out.append(q); break
    return out
def closure(path):
    if path in CLOSURE: return CLOSURE[path]
    CLOSURE[path]=set()
    res=set()
    for h in includes(path):
        res.add(h); res|=closure(h)
    CLOSURE[path]=res
    return res
def header_globals(path):
    out=set()
    for h in closure(path):
        for x in GLOBAL.get(h,()):
            out.add(x.split('\x00')[0])
    return out
def imported(nms):
    """Names a file's file-scope using-directives bring in (from the named namespaces of headers)."""
    out=set()
    for nm in nms:
        if nm.startswith('<using namespace '):
            ns=nm[len('<using namespace '):-1].split('::')[-1]
            for x in NS.get(ns,()):
                out.add(x.split('\x00')[0])
    return out
for tgt,files in sorted(targets(root).items()):
    files=sorted(set(files))
    seen=collections.defaultdict(list)
    users=collections.defaultdict(list)
    for f in files:
        own=names(f)
        for nm in own:
            if not nm.startswith('<using'): seen[nm].append(os.path.relpath(f,root))
        for nm in imported(own)|header_globals(f): users[nm].append(os.path.relpath(f,root))
    # an alias repeated with the same meaning is no clash; with another meaning it is
    alias=collections.defaultdict(list)
    for nm in list(seen):
        if '\x00' in nm:
            alias[nm.split('\x00')[0]].append(nm)
    for base,variants in alias.items():
        fl=[f for v in variants for f in seen.pop(v)]
        # aliases and using-declarations of one name almost always name one type: the
        # compiler tells the rare exception, which gets an entry by hand
        if base in seen: seen[base]+=fl
    for nm,fl in sorted(seen.items()):
        if len(fl)>1:
            total+=1
            CLASHES.append((tgt,nm,fl))
        # a file-local name is ambiguous after another file's using-directive brings in the same name
        others=[u for u in users.get(nm,()) if u not in fl]
        if others:
            total+=1
            CLASHES.append((tgt,'+'+nm,others))
            if len(fl)==1: CLASHES.append((tgt,nm,fl))

# Macros that define file-local names from the line number never clash.
MACROS=('TYPED_TEST','TYPED_TEST_SUITE','void','BENCHMARK')
out_path=os.path.join(root,'cmake','UnityApart.cmake')
head=open(out_path).read().split('set(GE_UNITY_APART\n')[0]
with open(out_path,'w') as out:
    out.write(head+'set(GE_UNITY_APART\n')
    for tgt,name,fl in CLASHES:
        if name.lstrip('+') in MACROS: continue
        out.write('    "%s=%s"\n'%(name,','.join(fl)))
    out.write(')\n')
print('%d entries written to %s'%(total,os.path.relpath(out_path)),file=sys.stderr)
