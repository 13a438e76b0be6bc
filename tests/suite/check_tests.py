"""Every test of a build carries a label, so that a tier selects it, and a
name GROUP.CASE, its group in snake_case, so that `ctest -R '^GROUP\.'`
selects a group (CONTRIBUTING.md's Names).

Usage: check_tests.py CTEST BUILD_DIR

Lists the build's tests as CTest sees them (with the test cases that
gtest_discover_tests found) and names each that has no label or another
name.
"""

import json
import re
import subprocess
import sys

ctest, build = sys.argv[1:3]
listing = subprocess.run(
    [ctest, "--test-dir", build, "--show-only=json-v1"], check=True, capture_output=True, text=True
).stdout
tests = json.loads(listing)["tests"]
unlabelled = [
    test["name"]
    for test in tests
    if not any(p["name"] == "LABELS" and p["value"] for p in test.get("properties", []))
]
misnamed = [test["name"] for test in tests if not re.match(r"[a-z][a-z0-9_]*\.\S", test["name"])]
for name in unlabelled:
    print(f"no label: {name}")
for name in misnamed:
    print(f"not GROUP.CASE: {name}")
if not tests:
    sys.exit("the build lists no test")
sys.exit(1 if unlabelled or misnamed else 0)
