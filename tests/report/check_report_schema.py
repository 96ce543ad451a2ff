#!/usr/bin/python3
"""Checks velkor-sim's JSON reports against the shipped schema.

With --image, every example scenario is run natively and on the firmware
image; each report must be valid and the two must be equal, and a few
other runs (the built-in scenario, no delivery, --stats) must give valid
reports too. Mutations of a valid report must be refused, so that a schema
that accepts anything cannot pass. With --firmware, a few scenarios are
booted in a real PEI core and their reports must be valid. The outputs of
velkor-sim compare (two model reports, and a firmware report against its
native one) and of --events (the records a kept boot left) are held to the
same schema.

Usage: check_report_schema.py SCHEMA VELKOR_SIM SCENARIO_DIR --image IMAGE
       check_report_schema.py SCHEMA VELKOR_SIM SCENARIO_DIR --firmware OVMF_CODE
"""
import copy
import json
import pathlib
import re
import socket
import subprocess
import sys
import tempfile

import jsonschema


def report(velkor_sim, args):
    run = subprocess.run([velkor_sim, "--json", *args], capture_output=True, timeout=120)
    if run.stderr:
        raise AssertionError(f"velkor-sim {' '.join(args)} wrote to stderr: {run.stderr.decode(errors='replace')}")
    if run.returncode not in (0, 4):
        raise AssertionError(f"velkor-sim {' '.join(args)} exited with {run.returncode}")
    return json.loads(run.stdout)


def packet(payload):
    return f"${payload}#{sum(payload.encode()) & 0xff:02x}".encode()


def changed_through_gdb(velkor_sim, image):
    """The report of a run whose EAX, a byte of HOB memory, a CMOS byte and the next SMBus transaction a raw gdb
    client changed before the entry point."""
    sim = subprocess.Popen([velkor_sim, "--json", "--image", image, "--gdb", "0"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    line = sim.stderr.readline().decode()
    port = re.search(r"127\.0\.0\.1:([0-9]+)", line)
    if not port:
        sim.kill()
        raise AssertionError(f"velkor-sim --gdb did not say where it waits: {line!r}")
    with socket.create_connection(("127.0.0.1", int(port.group(1))), timeout=30) as gdb:
        for payload in ("P0=07000080", "M80100,1:11", "qRcmd," + b"cmos set 0xee 0x5a".hex(),
                        "qRcmd," + b"smbus fail EFI_TIMEOUT".hex(), "D"):
            gdb.sendall(packet(payload))
            answer = b""
            # A monitor command's console text comes first, in "O" packets.
            while not re.search(rb"\$(?!O[0-9a-f]{2})[^#]*#..", answer):
                chunk = gdb.recv(4096)
                if not chunk:
                    raise AssertionError(f"the gdb server closed the connection after {payload}")
                answer += chunk
    out, err = sim.communicate(timeout=120)
    if sim.returncode != 0:
        raise AssertionError(f"velkor-sim --gdb exited with {sim.returncode}: {err.decode(errors='replace')}")
    return json.loads(out)


def problems(validator, document):
    return [f"{e.json_path}: {e.message}" for e in validator.iter_errors(document)]


def mutations(valid):
    """Named ways to break a valid model report, each of which the schema must refuse."""
    def drop_format(r):
        del r["format"]

    def status_as_text(r):
        r["entry_status"]["value"] = "0x00000000"

    def unknown_kind(r):
        r["trace"][0]["kind"] = "dma"

    def event_without_its_field(r):
        next(e for e in r["trace"] if e["kind"] == "smbus").pop("register")

    def number_as_hex_text(r):
        r["state"]["cmos"][0]["after"] = "0xf7"

    def unknown_path(r):
        r["deliveries"][0]["path"] = "sideways"

    def short_guid(r):
        r["velkor_hobs"][0]["header"]["name"]["value"] = "9eb2f0e6"

    def extra_field(r):
        r["hob_list"][0]["offset"] = 0

    def trace_as_lines(r):
        r["trace"] = [e["text"] for e in r["trace"]]

    def no_debugger_writes(r):
        r["debugger_writes"] = []

    def debugger_write_without_bytes(r):
        r["debugger_writes"] = [{"instruction": 0, "register": "eax", "address": None}]

    for mutate in (drop_format, status_as_text, unknown_kind, event_without_its_field, number_as_hex_text,
                   unknown_path, short_guid, extra_field, trace_as_lines, no_debugger_writes,
                   debugger_write_without_bytes):
        broken = copy.deepcopy(valid)
        mutate(broken)
        yield mutate.__name__, broken


def saved(directory, name, document):
    path = pathlib.Path(directory) / name
    path.write_text(json.dumps(document))
    return str(path)


def compare_mutations(valid):
    """Named ways to break a valid comparison, each of which the schema must refuse."""
    def agrees_as_text(r):
        r["agrees"] = "no"

    def one_report(r):
        r["reports"] = r["reports"][:1]

    def unknown_difference(r):
        r["differences"].append({"kind": "weather", "text": "it rained"})

    for mutate in (agrees_as_text, one_report, unknown_difference):
        broken = copy.deepcopy(valid)
        mutate(broken)
        yield mutate.__name__, broken


def main():
    if len(sys.argv) != 6 or sys.argv[4] not in ("--image", "--firmware"):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    schema_path, velkor_sim, scenario_dir, mode, target = sys.argv[1:]
    schema = json.loads(pathlib.Path(schema_path).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    def check(label, args):
        document = report(velkor_sim, args)
        failures.extend(f"{label}: {p}" for p in problems(validator, document))
        return document

    directory = pathlib.Path(scenario_dir)
    if mode == "--firmware":
        scenarios = [directory / name for name in ("normal-level-recorded.json", "recovery-boot.json")]
        with tempfile.TemporaryDirectory() as scratch:
            keep = pathlib.Path(scratch) / "boot"
            firmware = check(f"{scenarios[0].name} --firmware --keep",
                             ["--firmware", target, "--keep", str(keep), str(scenarios[0])])
            check("--events of the kept boot", ["--events", str(keep / "events.bin")])
            native = report(velkor_sim, [str(scenarios[0])])
            check("compare of the firmware report with the native one",
                  ["compare", saved(scratch, "native.json", native), saved(scratch, "firmware.json", firmware)])
        for scenario in scenarios[1:]:
            check(f"{scenario.name} --firmware", ["--firmware", target, str(scenario)])
    else:
        scenarios = sorted(directory.glob("*.json"))
        if not scenarios:
            failures.append(f"no scenario in {scenario_dir}")
        for scenario in scenarios:
            native = check(f"{scenario.name} native", [str(scenario)])
            emulated = check(f"{scenario.name} --image", ["--image", target, str(scenario)])
            if native != emulated:
                failures.append(f"{scenario.name}: the --image report differs from the native one")
        check("built-in scenario", [])
        check("no delivery", ["--deliveries", "0"])
        check("--image --stats", ["--image", target, "--stats", str(scenarios[0])])
        changed = changed_through_gdb(velkor_sim, target)
        failures.extend(f"--image --gdb: {p}" for p in problems(validator, changed))
        expected = [{"instruction": 0, "change": "register", "register": "eax", "address": None, "bytes": "07000080"},
                    {"instruction": 0, "change": "memory", "register": None, "address": 0x80100, "bytes": "11"},
                    {"instruction": 0, "change": "cmos", "register": None, "address": 0xee, "bytes": "5a"},
                    {"instruction": 0, "change": "smbus_fault", "register": None, "address": None, "bytes": "",
                     "status": {"name": "EFI_TIMEOUT", "value": 0x80000012}}]
        if changed.get("debugger_writes") != expected:
            failures.append(f"--image --gdb: debugger_writes {changed.get('debugger_writes')} instead of {expected}")
        valid = report(velkor_sim, [str(directory / "normal-level-recorded.json")])
        for name, broken in mutations(valid):
            if not problems(validator, broken):
                failures.append(f"the schema accepts a report broken by {name}")
        with tempfile.TemporaryDirectory() as scratch:
            other = report(velkor_sim, [str(directory / "gate-closed.json")])
            comparison = check("compare of two model reports",
                               ["compare", saved(scratch, "a.json", valid), saved(scratch, "b.json", other)])
            if comparison.get("agrees") is not False or not comparison.get("differences"):
                failures.append("compare of two different model reports does not say they differ")
            for name, broken in compare_mutations(comparison):
                if not problems(validator, broken):
                    failures.append(f"the schema accepts a comparison broken by {name}")

    for f in failures:
        print(f)
    print(f"{len(scenarios)} scenarios checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
