"""Keeps the documents true to the tree.

Usage: check_links.py SOURCE_DIR

In README.md, CONTRIBUTING.md, SECURITY.md and docs/*.md: every relative
link must reach a file or folder of the tree, and its anchor a heading of
that page (as GitHub makes anchors from headings). Every script and bench
program that a command names must exist; every preset it names must be a
CMakePresets.json preset of the kind the command takes (ctest: a test
preset, cmake --build: a build preset, cmake --workflow: a workflow
preset, cmake: a configure preset); and every label it selects tests by
must be one that a CMake file gives. Commands are the lines of code
blocks, and in CONTRIBUTING.md also its inline code, where the tiers'
commands stand in a table.
"""

import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
pages = [root / "README.md", root / "CONTRIBUTING.md", root / "SECURITY.md", *sorted((root / "docs").glob("*.md"))]
preset_file = json.loads((root / "CMakePresets.json").read_text())
presets = {
    kind: {p["name"] for p in preset_file.get(f"{kind}Presets", [])}
    for kind in ("configure", "build", "test", "workflow")
}
labels = set()
for cmake_file in [*root.glob("tests/**/CMakeLists.txt"), *root.glob("cmake/*.cmake")]:
    for found in re.findall(r"\bLABELS\s+\"?([\w;]+)", cmake_file.read_text()):
        labels.update(found.split(";"))
faults = []


def anchors(page):
    """GitHub's anchors for a page's headings: lower case, punctuation gone,
    spaces to hyphens, and -1, -2... for repeats."""
    seen = {}
    result = set()
    in_fence = False
    for line in page.read_text().splitlines():
        if line.startswith("```"):
            in_fence = not in_fence
        heading = re.match(r"#{1,6} (.*)", line)
        if in_fence or not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def command_lines(text, inline):
    """The lines of fenced blocks and of blocks indented by four spaces, and
    with inline, each piece of inline code."""
    in_fence = False
    for line in text.splitlines():
        if line.startswith("```"):
            in_fence = not in_fence
        elif in_fence or line.startswith("    "):
            yield line
        elif inline:
            yield from re.findall(r"`([^`]+)`", line)


def preset_kind(command):
    if re.search(r"\bctest\b", command):
        return "test"
    for kind in ("build", "workflow"):
        if re.search(rf"\bcmake\s+--{kind}\b", command):
            return kind
    return "configure"


for page in pages:
    if not page.is_file():
        faults.append(f"{page.relative_to(root)} is missing")
        continue
    name = page.relative_to(root)
    text = page.read_text()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        destination = (page.parent / path).resolve() if path else page
        if not destination.exists():
            faults.append(f"{name}: no {path}")
        elif anchor and destination.suffix == ".md" and anchor not in anchors(destination):
            faults.append(f"{name}: no heading #{anchor} in {destination.relative_to(root)}")
    for line in command_lines(text, inline=page.name == "CONTRIBUTING.md"):
        for program in re.findall(r"(?:^|[\s(])\.?/?((?:scripts|bench)/[\w.\-]+)", line):
            if not (root / program).exists():
                faults.append(f"{name}: a command names {program}, which is not there")
        # Each command of a line joined with && or ; takes its own kind of preset.
        for command in re.split(r"&&|;", line):
            kind = preset_kind(command)
            for preset in re.findall(r"--preset[ =]([\w\-]+)", command):
                if preset not in presets[kind]:
                    faults.append(f"{name}: a command names {kind} preset {preset}, which CMakePresets.json lacks")
            for label in re.findall(r"(?:--label-regex|-L)[ =]'?([\w|^$]+)", command):
                if not any(re.search(label, known) for known in labels):
                    faults.append(f"{name}: a command selects label {label}, which no CMake file gives")

for fault in faults:
    print(fault)
print(f"{len(pages)} pages checked, {len(faults)} faults")
sys.exit(1 if faults else 0)
