#!/usr/bin/env python3
"""Checks the include directions between the project's layers.

Every `#include "..."` of the code folders is mapped to the folder it names
and checked against LAYERS; every `#include <Q...>` or `<qsci...>` against
QT_ALLOWED. Prints one line per violation (file:line: what) and exits 1 when
there is one. Usage: check_layering.py [source root] (default: the checkout);
check_layering.py --self-test checks the checker on a small tree of its own.
"""
import os
import re
import sys
import tempfile

# Who may include whom: a file belongs to the longest folder prefix listed;
# it may include files of the folders named on its line (and of its own).
# Folders not listed (tools/, tests/, bench/, fuzz/) may include anything.
LAYERS = [
    ("platform/rtl", []),
    ("platform/dataset", ["platform/rtl"]),
    ("platform/script", ["platform/rtl"]),
    ("platform/report", ["platform/rtl", "platform/dataset", "platform/script"]),
    ("kxlib", ["platform"]),
    ("db/storage/container", ["platform/rtl"]),
    ("db/storage", ["platform/rtl", "db/storage/container"]),
    ("db/access", ["platform/rtl", "platform/dataset", "db/storage"]),
    ("db/access/ui", ["platform", "db/storage", "db/access", "kxlib"]),
    ("db/sql/lex", ["platform/rtl", "platform/dataset", "db/storage", "db/access"]),
    ("db/sql/expr", ["platform/rtl", "platform/dataset", "db/storage", "db/access", "db/sql/lex"]),
    ("db/sql/ops", ["platform/rtl", "platform/dataset", "db/storage", "db/access", "db/sql/lex", "db/sql/expr"]),
    ("db/sql/stmt", ["platform/rtl", "platform/dataset", "db/storage", "db/access", "db/sql/lex", "db/sql/expr",
                     "db/sql/ops"]),
    ("db/sql", ["platform/rtl", "platform/dataset", "db/storage", "db/access"]),
    ("app/core", ["platform", "kxlib", "db"]),
    ("app/device", ["platform", "kxlib", "db", "app/core"]),
    ("app", ["platform", "kxlib", "db"]),
]

# Where Qt headers may appear (besides the Qt tests: *_qt_test.*, tests/support/*_qt.*).
QT_ALLOWED = ["kxlib/ui", "kxlib/editor", "platform/report/ui", "db/access/ui", "app", "tools"]
QT_FORBIDDEN = ["app/core", "app/device"]

CODE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIP_DIRS = {".git", ".ci"}
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_HEADER = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]\w*|qsci\w*)[/>.]")


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def owner(path, folders):
    """The longest listed folder that holds path, or None."""
    best = None
    for folder in folders:
        if under(path, folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def target_of(include, source, root):
    """The repository path an include names: relative to the including file,
    to the checkout root, or to platform/ (rtl/, script/, dataset/, ...)."""
    local = os.path.normpath(os.path.join(os.path.dirname(source), include))
    if "/" not in include or os.path.exists(os.path.join(root, local)):
        return local
    first = include.split("/", 1)[0]
    if os.path.isdir(os.path.join(root, "platform", first)) and not os.path.isdir(os.path.join(root, first)):
        return "platform/" + include
    return os.path.normpath(include)


def check_file(rel, root, layer_folders):
    problems = []
    layer = owner(rel, layer_folders)
    allowed = dict(LAYERS).get(layer)
    is_qt_test = re.search(r"_qt_test\.(h|cpp)$", rel) or (under(rel, "tests/support") and "_qt." in rel)
    qt_ok = (owner(rel, QT_ALLOWED) is not None and owner(rel, QT_FORBIDDEN) is None) or is_qt_test
    with open(os.path.join(root, rel), encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            m = QUOTED.match(line)
            if m and layer is not None:
                target = target_of(m.group(1), rel, root)
                if not under(target, layer) and owner(target, [layer] + allowed) is None:
                    problems.append(f'{rel}:{number}: {layer} may not include "{m.group(1)}" ({target})')
            m = QT_HEADER.match(line)
            if m and not qt_ok:
                problems.append(f"{rel}:{number}: Qt header <{m.group(1)}...> outside the Qt folders")
    return problems


def check_tree(root):
    layer_folders = [folder for folder, _ in LAYERS]
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames
                             if d not in SKIP_DIRS and not (rel_dir == "." and d.startswith("build")))
        for name in sorted(filenames):
            if name.endswith(CODE_SUFFIXES):
                rel = os.path.normpath(os.path.join(rel_dir, name))
                problems += check_file(rel, root, layer_folders)
    return problems


# file -> (its include line, whether the checker must refuse it)
SELF_TEST = {
    "db/storage/table/a.cpp": ('#include "db/access/session.h"', True),
    "db/storage/container/b.cpp": ('#include "db/storage/table/t.h"', True),
    "db/storage/index/c.cpp": ('#include "db/storage/container/page_file.h"', False),
    "db/access/d.cpp": ('#include "db/sql/query.h"', True),
    "db/access/e.cpp": ('#include "app/core/order.h"', True),
    "db/access/ui/f_qt.cpp": ('#include "kxlib/ui/qt_text_qt.h"', False),
    "kxlib/str/g.cpp": ('#include "db/access/session.h"', True),
    "kxlib/scripting/h.cpp": ('#include "script/engine.h"', False),
    "kxlib/str/i.cpp": ("#include <QString>", True),
    "kxlib/ui/j_qt.cpp": ("#include <QString>", False),
    "platform/rtl/k.cpp": ('#include "kxlib/str/str_csv.h"', True),
    "platform/dataset/l.cpp": ('#include "db/storage/values/typed_value.h"', True),
    "platform/script/m.cpp": ('#include "rtl/exceptions.h"', False),
    "app/core/n.cpp": ("#include <QWidget>", True),
    "app/device/o.cpp": ('#include "app/core/order.h"', False),
    "app/widgets/p.cpp": ("#include <QWidget>", False),
    "db/access/q.cpp": ("#include <qsciscintilla.h>", True),
    "tests/kxlib/r_test.cpp": ("#include <QTest>", True),
    "tests/kxlib/ui/s_qt_test.cpp": ("#include <QTest>", False),
    "tools/udbtool/t.cpp": ('#include "db/access/session.h"', False),
    "db/sql/expr/u.cpp": ('#include "db/sql/ops/ao.h"', True),
    "db/sql/ops/v.cpp": ('#include "db/sql/expr/column_source.h"', False),
    "db/sql/lex/w.cpp": ('#include "db/sql/expr/expression.h"', True),
    "db/sql/x.cpp": ('#include "db/sql/stmt/select.h"', False),
}


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for folder in ("platform/rtl", "platform/script", "platform/dataset"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        for rel, (line, _) in SELF_TEST.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(line + "\n")
        refused = {p.split(":", 1)[0] for p in check_tree(root)}
    wrong = [rel for rel, (_, bad) in SELF_TEST.items() if (rel in refused) != bad]
    for rel in wrong:
        print(f"self-test: {rel} ({SELF_TEST[rel][0]}) was {'refused' if rel in refused else 'let through'}")
    print("layering self-test: " + ("failed" if wrong else "passed"))
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    problems = check_tree(root)
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {len(problems)} include(s) against the layer directions", file=sys.stderr)
        return 1
    print("layering: every include follows the layer directions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
