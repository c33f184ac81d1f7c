#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The commands that README.md and docs/*.md tell their reader to run, each where it is meant to run.

    commands.py check          every document's blocks classified, links and tools-test lines found
    commands.py script PLACE   a bash script of PLACE's blocks, in order, each shown before it runs
    commands.py lines PLACE    PLACE's commands, one a line (the wine place: one command a line)
    commands.py run            in mount and network namespaces of its own, with a /tmp of its own:
                               the build blocks, then README.md's table of functions (as root)

A fenced block names its language; a block of commands (sh, bat, sql) names its place after it,
```sh build. A text block holds no commands. Anything else fails the check, and so does a not-run
command that NOT_RUN does not name with its reason, or a reason no document uses any more.
"""

import ctypes
import os
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
CLONE_NEWNS, CLONE_NEWNET, MS_BIND = 0x00020000, 0x40000000, 0x1000
COMMAND_LANGUAGES = ("sh", "bat", "sql")
PLACES = {
    "build": "this checkout, once tools/test has built it (tests/docs/run)",
    "tools-test": "tools/test itself, which runs the command as one of its own lines",
    "debian": "the Debian 12 root of the packages' test (tests/packages/install-test)",
    "archive": "the Debian 11 root of the x86_64 archive's test (tests/packages/install-test)",
    "wine": "the windows-x64 build's prefix, in its package folder (installer.Documented)",
    "not-run": "nowhere, for the reason NOT_RUN gives",
}
# Every command a document prints but no test runs, with why; a row of the table of functions
# that cannot be run is named by its example cell.
NOT_RUN = {
    "tools/test": "the test command itself",
    "tools/test --firebird /opt/firebird": "needs a Firebird installation in /opt/firebird; "
    "tools/test takes the same path on build/firebird/tarball-3.0",
    "tevrak-receive orders": "runs until interrupted; the receivers of README.md and docs/receivers.md run once",
    "tevrak-receive.exe install orders": "a Windows service; installer.Receiver installs the same service",
    "tevrak-receive.exe remove orders": "a Windows service; installer.Receiver removes the same service",
    "tests/packages/install-test trixie build/packages/trixie-arm64": "some 13 minutes under emulation, by hand",
    "tests/load/run": "the load test at full size, by hand; tools/test runs it small",
    "build/linux-sanitize/tests/fuzz/tevrak_fuzz_calendar -runs=10000000 -max_len=4096":
    "a long fuzz run, by hand; tools/test runs each target briefly",
    "tools/bench": "the benchmarks run for minutes, print figures and assert nothing",
    "select count(*) from t where d > IncDay(20240101, 3);": "a form over the reader's table t",
    "select count(*) from t where d > (select IncDay(20240101, 3) from rdb$database);": "a form over the reader's table t",
    "`GetTick()` 25 days after boot": "the boot clock cannot be set here; FakedClock.TickCountCrossesTheSignAndTheWrap "
    "carries the tick count over 2^31",
}


@dataclass
class Block:
    document: str
    line: int
    language: str
    place: str
    text: str

    def where(self) -> str:
        return f"{self.document}:{self.line}"

    def commands(self) -> list[str]:
        """Its lines with their comments cut, as tools/test and NOT_RUN name them."""
        lines = (re.sub(r"\s+(#|--)\s.*$", "", line).strip() for line in self.text.splitlines())
        return [line for line in lines if line]


class Fault(Exception):
    pass


def documents() -> list[Path]:
    return [TOP / "README.md", *sorted((TOP / "docs").glob("*.md"))]


FENCE = re.compile(r"^( *)(```+|~~~+)(.*)$")
LIST_ITEM = re.compile(r"^( *)(?:[-*]|\d+\.) +")


def blocks_of(name: str, text: str) -> list[Block]:
    """Every fenced block of the document NAME; an indented code block, which names no language,
    is a fault."""
    lines = text.splitlines()
    found: list[Block] = []
    item_indent = 0  # the content's indent in the list item the text is in
    blank_before = True
    number = 0
    while number < len(lines):
        line = lines[number]
        opening = FENCE.match(line)
        if opening:
            indent, fence, info = len(opening[1]), opening[2], opening[3].split()
            body: list[str] = []
            start = number + 1
            number += 1
            while number < len(lines) and lines[number].strip() != fence:
                body.append(lines[number][indent:] if lines[number][:indent].isspace() else lines[number])
                number += 1
            if number == len(lines):
                raise Fault(f"{name}:{start}: a block that is never closed")
            language = info[0] if info else ""
            place = " ".join(info[1:])
            found.append(Block(name, start, language, place, "\n".join(body) + "\n"))
            number += 1
            blank_before = False
            continue
        item = LIST_ITEM.match(line)
        if item:
            item_indent = len(item[0])
        elif line.strip() and not line.startswith(" "):
            item_indent = 0
        if blank_before and line.strip() and (line.startswith("\t") or len(line) - len(line.lstrip(" ")) >= item_indent + 4):
            raise Fault(f"{name}:{number + 1}: an indented code block; fence it and name its language and place")
        blank_before = not line.strip()
        number += 1
    return found


def classified(block: Block) -> None:
    if block.language in COMMAND_LANGUAGES:
        if block.place not in PLACES:
            raise Fault(f"{block.where()}: a {block.language or 'fenced'} block names "
                        f"{block.place or 'no place'}; it names one of {', '.join(PLACES)}")
    elif block.language == "text":
        if block.place:
            raise Fault(f"{block.where()}: a text block holds no commands and names no place")
    else:
        raise Fault(f"{block.where()}: a block of {block.language or 'no language'}; "
                    f"commands are {', '.join(COMMAND_LANGUAGES)} blocks, everything else is text")


def all_blocks() -> list[Block]:
    found = [block for path in documents() for block in blocks_of(str(path.relative_to(TOP)), path.read_text())]
    for block in found:
        classified(block)
    return found


def in_tools_test(command: str, tools_test: str) -> bool:
    return re.search(re.escape(command) + r"""(?=$|[\s;&|)"])""", tools_test, re.MULTILINE) is not None


def anchors(text: str) -> set[str]:
    """The anchors of a document's headings, as GitHub makes them."""
    found = set()
    for line in text.splitlines():
        heading = re.match(r"^#+ +(.*)$", line)
        if heading:
            found.add(re.sub(r"[^\w\- ]", "", heading[1].lower()).replace(" ", "-"))
    return found


def check_links(path: Path) -> None:
    """Each relative link of the document at PATH leads to a file, and its anchor to a heading."""
    text = re.sub(r"```.*?```", "", path.read_text(), flags=re.DOTALL)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target):
            continue
        file, _, anchor = target.partition("#")
        linked = (path.parent / file).resolve() if file else path
        if not linked.is_file():
            raise Fault(f"{path.name}: the link ({target}) leads to no file")
        if anchor and anchor not in anchors(linked.read_text()):
            raise Fault(f"{path.name}: the link ({target}) leads to no heading of {linked.name}")


def function_rows(readme: str) -> list[tuple[str, str, str]]:
    """README.md's table of functions: (example cell, the call, the result's first code span)."""
    rows = []
    inside = False
    for line in readme.splitlines():
        if line.startswith("## "):
            inside = line == "## The functions"
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if inside and line.startswith("| `") and len(cells) == 3:
            call = re.match(r"`([^`]+)`", cells[1])
            result = re.match(r"`([^`]+)`", cells[2])
            if not call or not result:
                raise Fault(f"README.md: the row of {cells[0]} gives no example call or no result")
            rows.append((cells[1], call[1], result[1]))
    if len(rows) != 13:
        raise Fault(f"README.md: the table of functions has {len(rows)} rows, not one for each of the 13 functions")
    return rows


def check_blocks(found: list[Block], tools_test: str, function_cells: list[str], not_run: dict[str, str]) -> list[str]:
    """Each tools-test command among TOOLS_TEST's lines, its $out read as build/packages; each
    not-run command, and each row of the table of functions that is not run, named by NOT_RUN,
    and every name of NOT_RUN still printed. Gives the not-run names."""
    tools_test = tools_test.replace("$out", "build/packages")
    named = set()
    for block in found:
        if block.place == "tools-test":
            for command in block.commands():
                if not in_tools_test(command, tools_test):
                    raise Fault(f"{block.where()}: tools/test has no line that runs {command}")
        if block.place == "not-run":
            for command in block.commands():
                if command not in not_run:
                    raise Fault(f"{block.where()}: {command} is marked not-run, but NOT_RUN in "
                                f"tests/docs/commands.py does not name it with its reason")
                named.add(command)
    named.update(cell for cell in function_cells if cell in not_run)
    unused = set(not_run) - named
    if unused:
        raise Fault(f"NOT_RUN names what no document prints any more: {', '.join(sorted(unused))}")
    return sorted(named)


def check() -> None:
    found = all_blocks()
    cells = [cell for cell, _, _ in function_rows((TOP / "README.md").read_text())]
    named = check_blocks(found, (TOP / "tools/test").read_text(), cells, NOT_RUN)
    for path in documents():
        check_links(path)
    counts = {place: sum(block.place == place for block in found) for place in PLACES}
    print("documents' blocks: " + ", ".join(f"{count} {place}" for place, count in counts.items()))
    for command in named:
        print(f"not run: {command} ({NOT_RUN[command]})")


def script(place: str, found: list[Block]) -> str:
    """PLACE's blocks as one bash script: each is shown, with where it stands, then run."""
    if place not in PLACES or place in ("tools-test", "not-run"):
        raise Fault(f"no script runs the place {place}")
    parts = []
    for block in found:
        if block.place != place:
            continue
        shown = "".join(f"# {line}\n" for line in block.text.splitlines())
        parts.append(f"cat <<'TEVRAK_SHOWN'\n## {block.where()}\n{shown}TEVRAK_SHOWN\n")
        if block.language == "sql":
            # As typed into the session tools/run opens; isql reports a failed statement and goes on.
            parts.append(f"tools/run <<'TEVRAK_SQL' 2>&1 | tee /dev/stderr | {{ ! grep -q 'Statement failed'; }}\n"
                         f"{block.text}TEVRAK_SQL\n")
        else:
            parts.append(block.text)
    if not parts:
        raise Fault(f"no document has a block of the place {place}")
    return "".join(parts)


def lines(place: str, found: list[Block]) -> str:
    commands = [command for block in found if block.place == place for command in block.commands()]
    if not commands:
        raise Fault(f"no document has a block of the place {place}")
    return "".join(f"{command}\n" for command in commands)


def run_tools_run(statement: str, *options: str, env: dict[str, str] | None = None) -> str:
    done = subprocess.run(["tools/run", *options, statement], cwd=TOP, capture_output=True, text=True,
                          env={**os.environ, **(env or {})})
    if done.returncode != 0:
        raise Fault(f"tools/run {' '.join(options)} {statement!r} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def check_functions() -> None:
    """Each example of README.md's table through both modules, against its result; the clock's at
    the moment its cell names (under faketime, the wall clock fixed there)."""
    moments: dict[str, list[tuple[str, str, str]]] = {}
    for cell, call, result in function_rows((TOP / "README.md").read_text()):
        if cell in NOT_RUN:
            continue
        condition = cell[len(call) + 2:].strip()
        moment = re.fullmatch(r"at (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d+)?)", condition)
        if condition and not moment:
            raise Fault(f"README.md: the example {cell} is run under no condition but 'at YYYY-MM-DD HH:MM:SS'")
        moments.setdefault(moment[1] if moment else "", []).append((cell, call, result))
    for moment, rows in moments.items():
        columns = ", ".join(f"{call} as c{number}" for number, (_, call, _) in enumerate(rows))
        statement = f"set list on; select {columns} from rdb$database;"
        for module in ([], ["--udr"]):
            options = [*module] if not moment else ["--built", *module]
            env = {"FAKETIME": moment, "LD_PRELOAD": faketime_library()} if moment else None
            output = run_tools_run(statement, *options, env=env)
            values = dict(re.findall(r"^C(\d+) +(.*?) *$", output, re.MULTILINE))
            for number, (cell, _, result) in enumerate(rows):
                answer = values.get(str(number))
                if answer != result:
                    raise Fault(f"README.md: {cell} gives {answer!r} in the {'UDR' if module else 'legacy'} module, "
                                f"not {result!r}")
    print(f"README.md's table of functions: {sum(len(rows) for rows in moments.values())} examples give their results "
          "in both modules")


def faketime_library() -> str:
    found = sorted(Path("/usr/lib").glob("*/faketime/libfaketime.so.1"))
    if not found:
        raise Fault("libfaketime is not installed (tools/install-deps all)")
    return str(found[0])


def private_namespaces() -> None:
    """This process into mount and network namespaces of its own, with a /tmp of its own: what the
    blocks write there, and the class names they hold, meet nothing of the machine's."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS | CLONE_NEWNET) != 0:
        raise Fault(f"unshare: {os.strerror(ctypes.get_errno())} (run it as root)")
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    # A checkout under /tmp (a fresh clone) is mounted again in the new /tmp, from a descriptor
    # taken before the tmpfs hides it.
    checkout = os.open(TOP, os.O_RDONLY | os.O_DIRECTORY)
    subprocess.run(["mount", "-t", "tmpfs", "tevrak-docs", "/tmp"], check=True)
    if Path(TOP).resolve().is_relative_to("/tmp"):
        os.makedirs(TOP, exist_ok=True)
        # mount(8) would resolve the descriptor's link to its name, which the tmpfs now hides.
        if libc.mount(f"/proc/self/fd/{checkout}".encode(), bytes(TOP), None, MS_BIND, None) != 0:
            raise Fault(f"mount of the checkout: {os.strerror(ctypes.get_errno())}")
    os.close(checkout)


def run() -> None:
    """The build blocks in this checkout, then the table of functions."""
    private_namespaces()
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", script("build", all_blocks())], cwd=TOP, timeout=600)
    if done.returncode != 0:
        raise Fault(f"a build block failed (exit status {done.returncode}): the last one shown above")
    check_functions()


def main(arguments: list[str]) -> int:
    try:
        match arguments:
            case ["check"]:
                check()
            case ["script", place]:
                sys.stdout.write(script(place, all_blocks()))
            case ["lines", place]:
                sys.stdout.write(lines(place, all_blocks()))
            case ["run"]:
                run()
            case _:
                print(__doc__, file=sys.stderr)
                return 2
    except Fault as fault:
        print(f"tests/docs/commands.py: {fault}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
