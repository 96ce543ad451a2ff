#!/usr/bin/python3
"""Checks velkor-fv info --json against the shipped schema.

Each image's description must be valid, must list the files the text
listing lists, and mutations of a valid description must be refused, so
that a schema that accepts anything cannot pass.

Usage: check_flash_image_schema.py SCHEMA VELKOR_FV IMAGE...
"""
import copy
import json
import re
import subprocess
import sys

import jsonschema


def run(velkor_fv, args):
    done = subprocess.run([velkor_fv, *args], capture_output=True, timeout=120)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"velkor-fv {' '.join(args)}: exit {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def problems(validator, document):
    return [f"{e.json_path}: {e.message}" for e in validator.iter_errors(document)]


def files(volume):
    """Every file of the volume and of the volumes nested in it, depth first."""
    for f in volume["files"]:
        yield f
        yield from section_files(f["sections"])


def section_files(sections):
    for s in sections:
        if "volume" in s:
            yield from files(s["volume"])
        yield from section_files(s.get("sections", []))


def mutations(valid):
    """Named ways to break a valid description, each of which the schema must refuse."""
    def first_file(d):
        return d["volumes"][0]["files"][0]

    def drop_format(d):
        del d["format"]

    def guid_in_lower_case(d):
        first_file(d)["guid"] = first_file(d)["guid"].lower()

    def size_as_hex_text(d):
        first_file(d)["size"] = hex(first_file(d)["size"])

    def extra_field(d):
        d["volumes"][0]["checksum"] = 0

    def file_without_sections(d):
        del first_file(d)["sections"]

    def no_volumes(d):
        d["volumes"] = []

    def unknown_ffs_version(d):
        d["volumes"][0]["ffs_version"] = 4

    for mutate in (drop_format, guid_in_lower_case, size_as_hex_text, extra_field, file_without_sections, no_volumes,
                   unknown_ffs_version):
        broken = copy.deepcopy(valid)
        mutate(broken)
        yield mutate.__name__, broken


def main():
    schema_path, velkor_fv, images = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    for image in images:
        description = json.loads(run(velkor_fv, ["info", "--json", image]))
        failures += [f"{image}: {p}" for p in problems(validator, description)]
        listed = set(re.findall(r"^\s*0x[0-9a-f]+\s+([0-9A-F-]{36})\s", run(velkor_fv, ["info", image]), re.M))
        described = {f["guid"] for v in description["volumes"] for f in files(v) if f["type_name"] != "pad"}
        if listed != described:
            failures.append(f"{image}: the JSON names other files than the listing: {sorted(listed ^ described)}")
        for name, broken in mutations(description):
            if not problems(validator, broken):
                failures.append(f"{image}: the schema accepts the mutation {name}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
