#!/usr/bin/env python3
"""Fails when a source file of a library includes a header it has no right to see.

Every library under src/ has a folder of its own, named after it (kz_events in src/events/), and
a fixed place in the layering below: the libraries it may build on and the Qt modules it may use.
A header of any other library, or of Qt Gui or Qt Widgets in a library without a window, is an
error, as is a link in the build that the layering does not
allow (a link would make the include compile, so both are checked). The build writes which
files and links each library has into the manifest; the program, klimoctl, the simulator, the
tests and the benchmarks may include anything and are not checked.
"""

import argparse
import re
import sys
from pathlib import Path

# The layering, lowest first: each library with the libraries it may use directly (what those
# use in turn is allowed as well) and the highest Qt module it may include.
CORE, GUI, WIDGETS = "Core", "Gui", "Widgets"
LAYERS = {
    "kz_support": ([], CORE),
    "kz_platform": (["kz_support"], CORE),
    "kz_support_ui": (["kz_support"], GUI),
    "kz_device": (["kz_support"], CORE),
    "kz_device_testing": (["kz_device", "kz_platform"], CORE),
    "kz_events": (["kz_platform", "kz_support"], CORE),
    "kz_acquisition": (["kz_device", "kz_events", "kz_support"], CORE),
    "kz_mqtt": (["kz_events", "kz_platform", "kz_support"], CORE),
    "kz_recording": (["kz_acquisition", "kz_support"], CORE),
    "kz_chart": (["kz_support"], CORE),
    "kz_chart_page": (["kz_chart", "kz_acquisition", "kz_support"], CORE),
    "kz_app": (["kz_support"], CORE),
    "kz_app_base_ui": ([], WIDGETS),
    "kz_events_ui": (["kz_events", "kz_app_base_ui", "kz_support"], WIDGETS),
    "kz_chart_ui": (["kz_chart", "kz_support_ui"], WIDGETS),
    "kz_chart_page_ui": (["kz_chart_page", "kz_chart_ui"], WIDGETS),
    "kz_app_ui": (
        ["kz_app", "kz_app_base_ui", "kz_acquisition", "kz_chart_page_ui", "kz_device",
         "kz_events_ui", "kz_platform", "kz_recording", "kz_support", "kz_support_ui"],
        WIDGETS,
    ),
}

QT_MODULES = [CORE, GUI, WIDGETS]

# Libraries of the system that only one library may link and include: the serial platform hides
# gensio (network ports) from everything above it.
EXTERNAL = {"gensio": "kz_device"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_manifest(path):
    """Library name -> (source files, linked libraries) as the build declares them."""
    libraries = {}
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip():
            continue
        name, source_dir, sources, links = line.split("\t")
        files = []
        for source in filter(None, sources.split(";")):
            file = Path(source) if Path(source).is_absolute() else Path(source_dir) / source
            if file.suffix in (".cpp", ".h"):
                files.append(file.resolve())
        libraries[name] = (files, [link for link in links.split(";") if link])
    return libraries


def allowed_libraries(name):
    """The library itself and everything below it."""
    seen, pending = {name}, [name]
    while pending:
        for below in LAYERS[pending.pop()][0]:
            if below not in seen:
                seen.add(below)
                pending.append(below)
    return seen


def qt_module(header, qt_dirs):
    """The Qt module a <...> header belongs to, or None for anything that is not Qt."""
    first, _, rest = header.partition("/")
    if rest and first.startswith("Qt") and first[2:] in QT_MODULES:
        return first[2:]
    for module in QT_MODULES:
        if (qt_dirs[module] / header).is_file():
            return module
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--qt-include", required=True, action="append",
                        help="a Qt include folder (QtCore, QtGui, QtWidgets)")
    args = parser.parse_args()

    qt_dirs = {}
    for folder in map(Path, args.qt_include):
        for module in QT_MODULES:
            if folder.name == "Qt" + module:
                qt_dirs[module] = folder
    missing = [module for module in QT_MODULES if module not in qt_dirs]
    if missing:
        sys.exit(f"no include folder given for Qt {', '.join(missing)}")

    src = (Path(args.source_root) / "src").resolve()
    libraries = read_manifest(args.manifest)
    owner = {file: name for name, (files, _) in libraries.items() for file in files}
    errors = []

    for name, (files, links) in sorted(libraries.items()):
        if name not in LAYERS:
            errors.append(f"{name}: a library without a place in the layering")
            continue
        below, top_module = LAYERS[name]
        # One folder per library, named after it, so the tree shows the layers.
        for file in files:
            if file.parent != src / name.removeprefix("kz_"):
                errors.append(f"{name}: src/{file.relative_to(src)} is not in its folder "
                              f"src/{name.removeprefix('kz_')}/")
        for link in links:
            if link.startswith("kz_") and link not in below:
                errors.append(f"{name}: links {link}, which is not below it")
            for external, owner_library in EXTERNAL.items():
                if external in link and name != owner_library:
                    errors.append(f"{name}: links {link}, which only {owner_library} may use")
            if link.startswith("Qt6::") and link[5:] in QT_MODULES \
                    and QT_MODULES.index(link[5:]) > QT_MODULES.index(top_module):
                errors.append(f"{name}: links {link}, but may use Qt {top_module} at most")
        allowed = allowed_libraries(name)
        for file in files:
            relative = file.relative_to(src)
            text = file.read_text(encoding="utf-8")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, header = match.groups()
                where = f"src/{relative}:{number}"
                if quote == '"':
                    target = owner.get((src / header).resolve())
                    if target is None:
                        errors.append(f"{where}: {header} belongs to no library")
                    elif target not in allowed:
                        errors.append(f"{where}: {name} includes {header} of {target}")
                else:
                    for external, owner_library in EXTERNAL.items():
                        if header.startswith(external + "/") and name != owner_library:
                            errors.append(f"{where}: {name} includes <{header}>, which only "
                                          f"{owner_library} may use")
                    module = qt_module(header, qt_dirs)
                    if module and QT_MODULES.index(module) > QT_MODULES.index(top_module):
                        errors.append(f"{where}: {name} includes <{header}> of Qt {module}, "
                                      f"but may use Qt {top_module} at most")

    for error in errors:
        print(error)
    checked = sum(len(files) for files, _ in libraries.values())
    print(f"{checked} files in {len(libraries)} libraries checked, {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
