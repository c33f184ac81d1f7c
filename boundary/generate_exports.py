#!/usr/bin/env python3
"""Writes what both modules, their SQL scripts and the tests derive from exports.table.

    generate_exports.py TABLE RELEASED SQL_DIR OUT_DIR [--windows]

Reads TABLE (boundary/exports.table) line by line, holds it to RELEASED (released.ordinals) and
writes every file of OUTPUTS into OUT_DIR, each only when its text changed. SQL_DIR holds the
head of each SQL script (sql/<script>.head.sql). Every fault is reported as
"exports.table:LINE NAME: what is wrong" on standard error, with exit status 1.
A manual is copied byte for byte into the scripts: nothing in it is expanded or interpreted.
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass

# The server calls a legacy function with at most 15 arguments, a result buffer included.
MAX_ARGUMENTS = 15
# The largest VARCHAR of single-byte text a declaration may give.
MAX_TEXT = 32765
LEGACY_KINDS = ("integer", "allocated", "buffer")
DETAILS = ("legacy", "body", "manual")
GENERATED = "// Generated from boundary/exports.table; do not edit.\n"

HEADER = re.compile(r"(\d+) +([A-Za-z][A-Za-z0-9_]*) +\((.*)\) +RETURNS +(.+)")
DETAIL = re.compile(r"  +([a-z]+) +(.*)")
ARGUMENT = re.compile(r"([a-z_][a-z0-9_]*) +(INTEGER|VARCHAR\((\d+)\)(?: CHARACTER SET NONE)?)")
RESULT = re.compile(r"INTEGER|VARCHAR\((\d+)\)(?: CHARACTER SET NONE)?")
BODY = re.compile(r"(?:::)?[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*")


class TableError(Exception):
    """A fault of the table, its message naming the line and the function."""


@dataclass
class Argument:
    name: str
    type: str  # INTEGER or VARCHAR(n) [CHARACTER SET NONE]

    @property
    def integer(self):
        return self.type == "INTEGER"


@dataclass
class Row:
    where: str  # exports.table:LINE NAME
    line: int
    ordinal: int
    name: str
    arguments: list
    result: str
    legacy: str = None
    body: str = None
    manual: str = None

    @property
    def text_size(self):
        """The size of a VARCHAR result, 0 for INTEGER."""
        match = re.match(r"VARCHAR\((\d+)\)", self.result)
        return int(match.group(1)) if match else 0


@dataclass
class Table:
    rows: list
    released: list  # (ordinal, name, released.ordinals:LINE)
    heads: dict  # script name -> the text that comes before its declarations
    windows: bool = False


def fault(where, message):
    raise TableError(f"{where}: {message}")


def read_arguments(text, where):
    if text.strip() == "":
        return []
    arguments = []
    for part in text.split(","):
        part = part.strip()
        match = ARGUMENT.fullmatch(part)
        if not match:
            fault(where, f"argument '{part}' is not a lower-case name and INTEGER or VARCHAR(n) CHARACTER SET NONE")
        if match.group(3) and not 1 <= int(match.group(3)) <= MAX_TEXT:
            fault(where, f"argument '{part}': a VARCHAR holds 1 to {MAX_TEXT} bytes")
        if any(a.name == match.group(1) for a in arguments):
            fault(where, f"argument '{match.group(1)}' is named twice")
        arguments.append(Argument(match.group(1), match.group(2)))
    return arguments


def read_rows(text, path="exports.table"):
    """The rows of the table's text, each checked on its own."""
    rows = []
    by_name = {}
    for number, line in enumerate(text.split("\n"), start=1):
        line = line.removesuffix("\r")
        where = f"{path}:{number}"
        if line.startswith("#") or line.strip() == "":
            continue
        header = HEADER.fullmatch(line)
        detail = DETAIL.fullmatch(line)
        if header:
            ordinal, name = int(header.group(1)), header.group(2)
            where = f"{where} {name}"
            if name in by_name:
                fault(where, f"the name is already that of the row at line {by_name[name].line}")
            for other in rows:
                if other.ordinal == ordinal:
                    fault(where, f"ordinal {ordinal} is already {other.name}'s, at line {other.line}")
            if ordinal != len(rows) + 1:
                fault(where, f"ordinal {ordinal} is out of sequence: the next row takes {len(rows) + 1}")
            row = Row(where, number, ordinal, name, read_arguments(header.group(3), where), header.group(4))
            rows.append(row)
            by_name[name] = row
        elif detail and rows:
            row = rows[-1]
            key, value = detail.groups()
            if key not in DETAILS:
                fault(f"{where} {row.name}", f"'{key}' is not one of the lines {', '.join(DETAILS)}")
            if getattr(row, key) is not None:
                fault(f"{where} {row.name}", f"a second {key} line")
            setattr(row, key, value)
        else:
            fault(where, f"cannot read the line '{line}': a row starts with its ordinal, its details are indented")
    if not rows:
        fault(path, "no rows")
    for row in rows:
        check_row(row)
    return rows


def check_row(row):
    for key in DETAILS:
        if not getattr(row, key):
            fault(row.where, f"no {key} line")
    if not RESULT.fullmatch(row.result):
        fault(row.where, f"result '{row.result}' is not INTEGER or VARCHAR(n) CHARACTER SET NONE")
    if row.text_size and not 1 <= row.text_size <= MAX_TEXT:
        fault(row.where, f"result '{row.result}': a VARCHAR holds 1 to {MAX_TEXT} bytes")
    if row.legacy not in LEGACY_KINDS:
        fault(row.where, f"legacy '{row.legacy}' is not one of {', '.join(LEGACY_KINDS)}")
    if (row.legacy == "integer") != (row.result == "INTEGER"):
        fault(row.where, f"returns {row.result} as legacy {row.legacy}: "
                         "integer takes INTEGER, allocated and buffer take VARCHAR(n)")
    if row.legacy == "buffer" and (not row.arguments or row.arguments[0].type != row.result):
        fault(row.where, "returns into a buffer, so its result must be its first argument's type")
    if len(legacy_arguments(row)) > MAX_ARGUMENTS:
        fault(row.where, f"the server passes a legacy function at most {MAX_ARGUMENTS} arguments, "
                         "its result buffer included")
    if not BODY.fullmatch(row.body):
        fault(row.where, f"body '{row.body}' is not a C++ function name")


def read_released(text, path="released.ordinals"):
    released = []
    for number, line in enumerate(text.split("\n"), start=1):
        line = line.removesuffix("\r")
        if line.startswith("#") or line.strip() == "":
            continue
        match = re.fullmatch(r"(\d+)[ \t]+([A-Za-z][A-Za-z0-9_]*)", line)
        if not match:
            fault(f"{path}:{number}", f"cannot read the line '{line}': an ordinal and a name")
        released.append((int(match.group(1)), match.group(2), f"{path}:{number}"))
    return released


def check_released(rows, released, path="exports.table"):
    """Every released name keeps its ordinal; the failure names every function moved or gone."""
    faults = []
    by_name = {row.name: row for row in rows}
    for ordinal, name, where in released:
        row = by_name.get(name)
        if row is None:
            faults.append(f"{where} {name}: released at ordinal {ordinal}, is missing from {path}")
        elif row.ordinal != ordinal:
            faults.append(f"{row.where}: released at ordinal {ordinal}, moved to {row.ordinal}")
    if faults:
        raise TableError("\n".join(faults) + "\nA released function keeps its name and ordinal "
                         "(released.ordinals); a new one takes the next ordinal.")


# The legacy module's view of a row.

def legacy_type(sql_type):
    """A VARCHAR goes to the legacy module as a CSTRING of the same size."""
    return re.sub(r"^VARCHAR\(", "CSTRING(", sql_type)


def legacy_arguments(row):
    """The legacy declaration's argument types, the result buffer last."""
    types = [legacy_type(a.type) for a in row.arguments]
    if row.legacy == "buffer":
        types.append(legacy_type(row.result))
    return types


def legacy_returns(row):
    if row.legacy == "integer":
        return "INTEGER BY VALUE"
    if row.legacy == "allocated":
        rest = re.sub(r"^VARCHAR\(\d+\)", "", row.result)
        return f"CSTRING({row.text_size + 1}){rest} FREE_IT"
    return f"PARAMETER {len(row.arguments) + 1}"


def legacy_signature(row):
    """The export's C++ result type, its parameters and the generic form it calls."""
    parameters = [f"const std::int32_t* arg{i}" if a.integer else f"const char* arg{i}"
                  for i, a in enumerate(row.arguments, start=1)]
    passed = [f"arg{i}" for i in range(1, len(row.arguments) + 1)]
    if row.legacy == "buffer":
        buffer = f"arg{len(row.arguments) + 1}"
        parameters.append(f"char* {buffer}")
        passed.insert(0, buffer)
    form = {"integer": "IntegerResult", "allocated": "AllocatedResult", "buffer": "BufferResult"}[row.legacy]
    result = "std::int32_t" if row.legacy == "integer" else "char*"
    return result, ", ".join(parameters), f"{form}<{row.body}>({', '.join(passed)})"


def base_type(sql_type):
    return re.sub(r"\(.*", "", sql_type)


def udr_declaration(row):
    """The wording that refuses a UDR declaration of another shape."""
    bases = ", ".join(base_type(a.type) for a in row.arguments)
    return f"{row.name} must be declared ({bases}) RETURNS {base_type(row.result)}"


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# The outputs, each a function of the table giving a file's text.

def version_script(table):
    names = "".join(f"    {row.name};\n" for row in table.rows)
    return "{\n  global:\n" + names + "  local:\n    *;\n};\n"


def module_definition(table):
    return 'LIBRARY "Tevrak.dll"\nEXPORTS\n' + "".join(f"  {row.name} @{row.ordinal}\n" for row in table.rows)


def export_declarations(table):
    attribute = "" if table.windows else '[[gnu::visibility("default")]]'
    text = f"{GENERATED}#pragma once\n#include <cstdint>\n\n#define TEVRAK_EXPORT {attribute}\n\nextern \"C\" {{\n"
    for row in table.rows:
        result, parameters, _ = legacy_signature(row)
        text += f"TEVRAK_EXPORT {result} {row.name}({parameters}) noexcept;\n"
    return text + "}\n"


def export_definitions(table):
    text = GENERATED + '#include "tevrak_exports.h"\n\n'
    for row in table.rows:
        result, parameters, call = legacy_signature(row)
        text += f"{result} {row.name}({parameters}) noexcept {{ return tevrak::legacy::{call}; }}\n"
    return text


def row_checks(table):
    """Each body held to its row at compile time, in both modules (see boundary/row_check.h)."""
    text = GENERATED
    for row in table.rows:
        where = c_string(row.where)
        text += f"TEVRAK_ROW_ARITY({where}, {row.body}, {len(row.arguments)})\n"
        for position, argument in enumerate(row.arguments, start=1):
            kind = "INTEGER" if argument.integer else "VARCHAR"
            text += f"TEVRAK_ROW_ARGUMENT({where}, {row.body}, {position}, {kind}, {c_string(argument.name)})\n"
        text += f"TEVRAK_ROW_RESULT({where}, {row.body}, {base_type(row.result)})\n"
    return text


def udr_registrations(table):
    return GENERATED + "".join(
        f"TEVRAK_UDR_FUNCTION({row.name}, {row.body}, {row.text_size}, {c_string(udr_declaration(row))})\n"
        for row in table.rows)


def quoted_list(items):
    return "{" + "".join(f'"{item}", ' for item in items) + "}"


def test_table(table):
    text = ""
    for row in table.rows:
        kinds = ["integer" if a.integer else "text" for a in row.arguments]
        if row.legacy == "buffer":
            kinds.append("buffer")
        legacy = "{" + ", ".join(f'"{t}"' for t in legacy_arguments(row)) + "}"
        text += (f'{{{row.ordinal}, "{row.name}", "{row.legacy}", {quoted_list(kinds)}, '
                 f'{quoted_list(a.type for a in row.arguments)}, "{row.result}", {legacy}, "{legacy_returns(row)}"}},\n')
    return text


def integer_functions(table):
    return GENERATED + "".join(
        f"TEVRAK_INTEGER_FUNCTION({row.name}, {row.body}, {len(row.arguments)})\n" for row in table.rows
        if row.arguments and row.result == "INTEGER" and all(a.integer for a in row.arguments))


def released_ordinals(table):
    return "".join(f'{{{ordinal}, "{name}"}},\n' for ordinal, name, _ in table.released)


def legacy_sql(table):
    text = table.heads["tevrak.sql"]
    for row in table.rows:
        text += f"\n-- {row.manual}\nDECLARE EXTERNAL FUNCTION {row.name}\n"
        if legacy_arguments(row):
            text += f"  {', '.join(legacy_arguments(row))}\n"
        text += f"  RETURNS {legacy_returns(row)}\n  ENTRY_POINT '{row.name}' MODULE_NAME 'tevrak';\n"
    return text


def udr_function(row):
    """CREATE OR ALTER FUNCTION of the row with the table's own types, its line kept to 100."""
    head = f"CREATE OR ALTER FUNCTION {row.name}"
    if row.arguments:
        head += " (" + ", ".join(f"{a.name} {a.type}" for a in row.arguments) + ")"
    if len(f"{head} RETURNS {row.result}") > 100:
        head += "\n "
    return f"{head} RETURNS {row.result}\n  EXTERNAL NAME 'tevrak_udr!{row.name}' ENGINE UDR;\n"


def udr_sql(table):
    return table.heads["tevrak_udr.sql"] + "".join(f"\n-- {row.manual}\n{udr_function(row)}" for row in table.rows)


# Every file written, by its path in the output folder. A script under sql/ is committed in the
# source's sql/ folder too, which the build holds to what is generated here, and takes its head
# from sql/<script>.head.sql.
OUTPUTS = {
    "tevrak.map": version_script,
    "tevrak.def": module_definition,
    "tevrak_exports.h": export_declarations,
    "legacy_exports.inc": export_definitions,
    "row_checks.inc": row_checks,
    "udr_functions.inc": udr_registrations,
    "export_table.inc": test_table,
    "integer_functions.inc": integer_functions,
    "released_ordinals.inc": released_ordinals,
    "sql/tevrak.sql": legacy_sql,
    "sql/tevrak_udr.sql": udr_sql,
}


def sql_scripts():
    return [path.removeprefix("sql/") for path in OUTPUTS if path.startswith("sql/")]


def read_text(path):
    # surrogateescape carries every byte, UTF-8 or not, through to the outputs unchanged.
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as file:
        return file.read()


def load_table(table_path, released_path, sql_dir, windows=False):
    rows = read_rows(read_text(table_path), os.path.basename(table_path))
    released = read_released(read_text(released_path), os.path.basename(released_path))
    check_released(rows, released, os.path.basename(table_path))
    heads = {script: read_text(os.path.join(sql_dir, script.replace(".sql", ".head.sql")))
             for script in sql_scripts()}
    return Table(rows, released, heads, windows)


def generate(table):
    """Every output's text, by its path."""
    return {path: output(table) for path, output in OUTPUTS.items()}


def write_if_changed(path, text):
    try:
        if read_text(path) == text:
            return
    except FileNotFoundError:
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as file:
        file.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("table")
    parser.add_argument("released")
    parser.add_argument("sql_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--windows", action="store_true", help="declare the exports for a Windows module")
    arguments = parser.parse_args(argv)
    try:
        table = load_table(arguments.table, arguments.released, arguments.sql_dir, arguments.windows)
    except (TableError, OSError) as error:
        print(error, file=sys.stderr)
        return 1
    for path, text in generate(table).items():
        write_if_changed(os.path.join(arguments.out_dir, path), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
