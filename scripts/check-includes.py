#!/usr/bin/env python3
"""Checks every file the compiler really included against the layer order of scripts/layers.txt.

Usage: scripts/check-includes.py BUILD_FOLDER [SOURCE_ROOT]

The includes are the compiler's own: the dependency records of the last Ninja build
(`ninja -t deps`) for the files it compiled, and the preprocessor's list (-M) for a file of the
compile database not built yet or changed since, and for a file of the programs that no
translation unit of its own folder includes (a header only higher folders use, a stray .cc or
.inc), preprocessed alone with the flags of a unit of its folder. So a path however it is written
(through a macro, "./", an absolute path, a digraph, a line continuation) counts as the file it
names. The rules are in scripts/layers.txt. Prints one line per offence and exits 1 when there is
any, 2 when it cannot check.
"""

import fnmatch
import functools
import json
import os
import re
import shlex
import subprocess
import sys
from dataclasses import dataclass, field

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".c++"}
HEADER_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tcc", ".tpp"}


class CannotCheck(Exception):
    pass


@dataclass
class Layers:
    levels: dict = field(default_factory=dict)
    outside: list = field(default_factory=list)
    qt_folders: list = field(default_factory=list)
    apart: list = field(default_factory=list)  # pairs of folders that never include each other

    def kept_apart(self, includer_folder, folder):
        """The pair of folders keeping these two apart (each folder with those under it), or None."""
        def under(f, top):
            return f == top or f.startswith(top + "/")
        for a, b in self.apart:
            if (under(includer_folder, a) and under(folder, b)) or (
                under(includer_folder, b) and under(folder, a)):
                return a, b
        return None

    def is_outside(self, folder):
        parts = folder.split("/") if folder else []
        prefixes = ["/".join(parts[: i + 1]) for i in range(len(parts))]
        return any(fnmatch.fnmatchcase(p, pattern) for p in prefixes for pattern in self.outside)

    def may_use_qt(self, folder):
        return any(folder == q or folder.startswith(q + "/") for q in self.qt_folders)

    def order_text(self):
        by_level = {}
        for folder, level in self.levels.items():
            by_level.setdefault(level, []).append(folder)
        return " < ".join(", ".join(by_level[level]) for level in sorted(by_level))


def read_layers(path):
    layers = Layers()
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) == 3 and words[1] == "apart":
                layers.apart.append((words[0].strip("/"), words[2].strip("/")))
                continue
            if len(words) != 2:
                raise CannotCheck(f"{path}:{number}: expected a folder and a level, 'outside' or 'qt'")
            folder, what = words[0].strip("/"), words[1]
            if what.isdigit():
                if folder in layers.levels:
                    raise CannotCheck(f"{path}:{number}: {folder} has a level already")
                layers.levels[folder] = int(what)
            elif what == "outside":
                layers.outside.append(folder)
            elif what == "qt":
                layers.qt_folders.append(folder)
            else:
                raise CannotCheck(f"{path}:{number}: '{what}' is neither a level, 'outside' nor 'qt'")
    return layers


# Qt's headers, wherever they are installed: a folder qt6 (or qt5) or a module folder QtCore...
QT_PART = re.compile(r"^(qt[456]?|Qt[A-Z][A-Za-z]*)$")


def is_qt_header(path):
    return any(QT_PART.match(part) for part in path.split("/")[:-1])


class Tree:
    """Where a file belongs: the build folder, outside the source root, or a folder of it."""

    def __init__(self, root, build, layers):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        self.layers = layers

    @functools.lru_cache(maxsize=None)
    def real(self, path, directory):
        return os.path.realpath(os.path.join(directory, path))

    def relative(self, real_path):
        """The path from the source root, or None for a file outside it or in the build folder."""
        if real_path == self.build or real_path.startswith(self.build + "/"):
            return None
        if not real_path.startswith(self.root + "/"):
            return None
        return real_path[len(self.root) + 1 :]

    def is_generated(self, real_path):
        return real_path.startswith(self.build + "/")

    def is_program_file(self, relative_path):
        return relative_path is not None and not self.layers.is_outside(folder_of(relative_path))


def folder_of(relative_path):
    return os.path.dirname(relative_path)


def shown(folder):
    return f"{folder}/" if folder else "the top folder"


def judge(layers, includer_folder, included, tree):
    """The offence of a file of includer_folder including the real path included, or None."""
    relative = tree.relative(included)
    if relative is None:
        if tree.is_generated(included):
            # Made by the build from files of the tree (moc): what it includes is in the same
            # records, and judged there.
            return None
        if is_qt_header(included) and not layers.may_use_qt(includer_folder):
            where = ", ".join(f"{q}/" for q in layers.qt_folders) or "no folder"
            return f"Qt, which only {where} may include"
        return None
    folder = folder_of(relative)
    if folder == includer_folder:
        return None
    if layers.is_outside(folder):
        return f"{shown(folder)} is not part of the programs"
    if folder not in layers.levels:
        return f"{shown(folder)} has no level in the layer file"
    apart = layers.kept_apart(includer_folder, folder)
    if apart:
        return f"{apart[0]}/ and {apart[1]}/ never include each other"
    mine, theirs = layers.levels[includer_folder], layers.levels[folder]
    if theirs > mine:
        return f"{shown(folder)} ({theirs}) is above {shown(includer_folder)} ({mine})"
    if theirs == mine:
        return f"{shown(folder)} is beside {shown(includer_folder)} (both {mine})"
    return None


@dataclass
class Unit:
    """A compile database entry: the command that compiles one file."""

    file: str  # the real path
    directory: str
    arguments: list  # as the database has them, the file as written among them
    written: str


def read_compile_database(build, tree):
    path = os.path.join(build, "compile_commands.json")
    if not os.path.exists(path):
        raise CannotCheck(f"{path} is missing: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON")
    with open(path, encoding="utf-8") as database:
        entries = json.load(database)
    units = {}
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        file = tree.real(entry["file"], entry["directory"])
        units[file] = Unit(file, entry["directory"], arguments, entry["file"])
    return units


def read_ninja_deps(build, tree):
    """What each object of the last Ninja build included, by the file compiled (listed first).
    A record older than its file or any file it names is left out, to be preprocessed afresh."""
    if not os.path.exists(os.path.join(build, ".ninja_deps")):
        return {}
    try:
        text = subprocess.run(
            ["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True
        ).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise CannotCheck(f"ninja -t deps in {build} failed: {error}")
    records = []
    for line in text.splitlines():
        if line.startswith("    "):
            records[-1][1].append(tree.real(line.strip(), build))
        elif line:
            # "<object>: #deps N, deps mtime T (VALID)", T in nanoseconds.
            recorded = re.search(r"deps mtime (\d+) \((\w+)\)$", line)
            valid = recorded and recorded.group(2) == "VALID"
            records.append((int(recorded.group(1)) if valid else None, []))
    return {
        paths[0]: paths[1:]
        for recorded, paths in records
        if recorded is not None and paths and all(modified(p) <= recorded for p in paths)
    }


@functools.lru_cache(maxsize=None)
def modified(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return float("inf")


def preprocessor_arguments(unit, file, language):
    """The unit's compile command turned into one that lists the files that file includes (-M)."""
    kept = []
    skip_next = False
    for index, argument in enumerate(unit.arguments):
        if skip_next:
            skip_next = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if argument in ("-c", "-MD", "-MMD", unit.written):
            continue
        if index == 0 and os.path.basename(argument) == "ccache":
            continue
        kept.append(argument)
    # -w: a header read alone may warn (#pragma once in the main file), and -Werror is on.
    return kept + ["-w", "-M", "-MF", "-"] + (["-x", language] if language else []) + [file]


def parse_make_rule(text):
    body = text.replace("\\\n", " ")
    _, _, prerequisites = body.partition(": ")
    # Make's escape for a space in a file name.
    return [p.replace("\0", " ") for p in prerequisites.replace("\\ ", "\0").split()]


def preprocess(unit, file, tree, language=None):
    command = preprocessor_arguments(unit, file, language)
    directory = unit.directory
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        first_error = next(
            (line for line in result.stderr.splitlines() if "error" in line), result.stderr.strip()
        )
        raise CannotCheck(first_error or f"{' '.join(command)} failed")
    files = [tree.real(path, directory) for path in parse_make_rule(result.stdout)]
    return files[1:]


def program_files_on_disk(tree):
    for directory, folders, files in os.walk(tree.root):
        relative_directory = os.path.relpath(directory, tree.root)
        relative_directory = "" if relative_directory == "." else relative_directory
        folders[:] = [
            f
            for f in folders
            if os.path.realpath(os.path.join(directory, f)) != tree.build
            and not tree.layers.is_outside(os.path.join(relative_directory, f))
        ]
        for name in files:
            if os.path.splitext(name)[1] in SOURCE_SUFFIXES | HEADER_SUFFIXES:
                yield os.path.realpath(os.path.join(directory, name))


class Check:
    def __init__(self, tree):
        self.tree = tree
        self.offences = []
        self.seen = set()
        self.from_build = 0
        self.preprocessed = 0

    def offend(self, file, text):
        if (file, text) not in self.seen:
            self.seen.add((file, text))
            self.offences.append(f"{self.tree.relative(file)}: {text}")

    def includes(self, includer, included_files):
        """Judges the files one file included, in the order the compiler opened them: the first
        offence is the include that brought the others in, or the first of several."""
        layers = self.tree.layers
        folder = folder_of(self.tree.relative(includer))
        if folder not in layers.levels:
            self.offend(includer, f"{shown(folder)} has no level in the layer file")
            return
        # One file may be named twice, through two include folders (QtCore/QString, QString).
        unique = dict.fromkeys(included_files)
        found = [(f, o) for f in unique if (o := judge(layers, folder, f, self.tree))]
        if not found:
            return
        first, offence = found[0]
        more = f" (and {len(found) - 1} more against the order)" if found[1:] else ""
        self.offend(includer, f"includes {self.name(first)}: {offence}{more}")

    def name(self, included):
        return self.tree.relative(included) or included


def check(root, build):
    layers = read_layers(os.path.join(root, "scripts", "layers.txt"))
    tree = Tree(root, build, layers)
    if tree.root == tree.build or tree.root.startswith(tree.build + "/"):
        raise CannotCheck("the build folder must not hold the source root")
    units = read_compile_database(tree.build, tree)
    built = read_ninja_deps(tree.build, tree)
    result = Check(tree)

    # What each compiled file of the programs included, from the build or, not built, from the
    # preprocessor.
    reached = {}
    for file, unit in units.items():
        relative = tree.relative(file)
        if not tree.is_program_file(relative):
            continue
        included = built.get(file)
        if included is not None:
            result.from_build += 1
        else:
            result.preprocessed += 1
            try:
                included = preprocess(unit, unit.written, tree)
            except CannotCheck as error:
                result.offend(file, f"could not be preprocessed: {error}")
                continue
        result.includes(file, included)
        for path in included:
            reached.setdefault(path, set()).add(folder_of(relative))

    # Every other file of the programs, judged from its own folder's point of view: its includes
    # are in the records above when a unit of its folder includes it, otherwise it is read alone.
    others = set(program_files_on_disk(tree)) | {
        p for p in reached if tree.is_program_file(tree.relative(p))
    }
    for file in sorted(others - set(units)):
        folder = folder_of(tree.relative(file))
        if folder in reached.get(file, ()):
            continue
        result.preprocessed += 1
        included, error = None, None
        # Units of one folder may be built with different flags (one without Qt, say): the first
        # that can read the file alone decides.
        for unit in borrowed_units(units, tree, folder):
            try:
                included = preprocess(unit, file, tree, language="c++")
                break
            except CannotCheck as failure:
                error = error or failure
        if included is None:
            result.offend(file, f"could not be preprocessed alone: {error}")
            continue
        result.includes(file, included)
    return result, layers


def borrowed_units(units, tree, folder, others=3):
    """Compile commands to read a file of folder alone with: every unit of folder, then a few of
    the programs' other units, else a bare one."""
    own, fallback = [], []
    for unit in units.values():
        relative = tree.relative(unit.file)
        if not tree.is_program_file(relative):
            continue
        (own if folder_of(relative) == folder else fallback).append(unit)
    found = own + fallback[:others]
    return found or [Unit("", tree.build, ["c++", "-std=c++20", f"-I{tree.root}"], "")]


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build = argv[1]
    root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), "..")
    try:
        result, layers = check(root, build)
    except CannotCheck as error:
        print(f"check-includes: {error}", file=sys.stderr)
        return 2
    offences = result.offences
    print(
        f"check-includes: {result.from_build} files as the build compiled them, "
        f"{result.preprocessed} through the preprocessor"
    )
    for offence in sorted(offences):
        print(offence)
    if offences:
        print(
            f"check-includes: {len(offences)} include(s) against the layer order "
            f"{layers.order_text()} (scripts/layers.txt)"
        )
        return 1
    print("check-includes: every file included is of the same folder or a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
