"""Keeps the documents true to the tree.

Usage: check_links.py SOURCE_DIR

In README.md, SECURITY.md and docs/*.md: every relative link must reach a
file or folder of the tree, and its anchor a heading of that page (as GitHub
makes anchors from headings); every script and bench program that a command
block names must exist, and every preset it names must be one of
CMakePresets.json's.
"""

import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
pages = [root / "README.md", root / "SECURITY.md", *sorted((root / "docs").glob("*.md"))]
presets = {p["name"] for p in json.loads((root / "CMakePresets.json").read_text())["configurePresets"]}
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


def command_lines(text):
    """The lines of fenced blocks and of blocks indented by four spaces."""
    in_fence = False
    for line in text.splitlines():
        if line.startswith("```"):
            in_fence = not in_fence
        elif in_fence or line.startswith("    "):
            yield line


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
    for line in command_lines(text):
        for program in re.findall(r"(?:^|[\s(])\.?/?((?:scripts|bench)/[\w.\-]+)", line):
            if not (root / program).exists():
                faults.append(f"{name}: a command names {program}, which is not there")
        for preset in re.findall(r"--preset[ =]([\w\-]+)", line):
            if preset not in presets:
                faults.append(f"{name}: a command names preset {preset}, which CMakePresets.json lacks")

for fault in faults:
    print(fault)
print(f"{len(pages)} pages checked, {len(faults)} faults")
sys.exit(1 if faults else 0)
