#!/usr/bin/env python3
"""boundary/generate_exports.py on small tables: exact SQL for manuals of every awkward byte, and
the message each malformed table gives."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

BOUNDARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "boundary")
sys.path.insert(0, BOUNDARY)
import generate_exports as g  # noqa: E402

HEADS = {"tevrak.sql": "/* legacy */\n", "tevrak_udr.sql": "/* udr */\n"}

# Two rows: a function of integers, and one that returns into a buffer.
TWO_ROWS = """\
# a comment
1 Shift (date_value INTEGER, days INTEGER) RETURNS INTEGER
  legacy integer
  body   Cal::AddDays
  manual {manual}

2 Cut (source VARCHAR(40) CHARACTER SET NONE, n INTEGER) RETURNS VARCHAR(40) CHARACTER SET NONE
  legacy buffer
  body   tevrak::LeftBytes
  manual The first bytes.
"""


def table_of(text, released=""):
    rows = g.read_rows(text)
    released = g.read_released(released)
    g.check_released(rows, released)
    return g.Table(rows, released, HEADS)


def scripts(manual):
    table = table_of(TWO_ROWS.format(manual=manual))
    return g.legacy_sql(table), g.udr_sql(table)


class Manuals(unittest.TestCase):
    def test_both_scripts_in_full(self):
        legacy, udr = scripts("Moves a date: Shift(20240131, 30) = 20240301.")
        self.assertEqual(legacy, textwrap.dedent("""\
            /* legacy */

            -- Moves a date: Shift(20240131, 30) = 20240301.
            DECLARE EXTERNAL FUNCTION Shift
              INTEGER, INTEGER
              RETURNS INTEGER BY VALUE
              ENTRY_POINT 'Shift' MODULE_NAME 'tevrak';

            -- The first bytes.
            DECLARE EXTERNAL FUNCTION Cut
              CSTRING(40) CHARACTER SET NONE, INTEGER, CSTRING(40) CHARACTER SET NONE
              RETURNS PARAMETER 3
              ENTRY_POINT 'Cut' MODULE_NAME 'tevrak';
            """))
        self.assertEqual(udr, textwrap.dedent("""\
            /* udr */

            -- Moves a date: Shift(20240131, 30) = 20240301.
            CREATE OR ALTER FUNCTION Shift (date_value INTEGER, days INTEGER) RETURNS INTEGER
              EXTERNAL NAME 'tevrak_udr!Shift' ENGINE UDR;

            -- The first bytes.
            CREATE OR ALTER FUNCTION Cut (source VARCHAR(40) CHARACTER SET NONE, n INTEGER)
              RETURNS VARCHAR(40) CHARACTER SET NONE
              EXTERNAL NAME 'tevrak_udr!Cut' ENGINE UDR;
            """))

    def test_every_byte_of_a_manual_passes_unchanged(self):
        manuals = [
            "A list [a; b] and a lone [ that opens nothing",
            "A closing ] alone",
            r"A folder C:\ and C:\logs\ and a \n that is no line feed",
            "@CMAKE_CXX_COMPILER@ and ${CMAKE_CXX_COMPILER} and $ENV{HOME} stay as written",
            "Semicolons; two;; and a trailing one;",
            "Quotes: 'single', \"double\", `back`, and it's",
            "-- a comment in a comment, /* and */ too",
            "Bytes that are not UTF-8: \udcff\udcfe, and UTF-8: \u00e9\u4e2d",
        ]
        for manual in manuals:
            with self.subTest(manual=manual):
                legacy, udr = scripts(manual)
                for script in (legacy, udr):
                    self.assertIn(f"\n-- {manual}\n", script)
                    # Nothing after the manual was swallowed into it.
                    self.assertIn("-- The first bytes.\n", script)
                self.assertIn("DECLARE EXTERNAL FUNCTION Cut\n", legacy)
                self.assertIn("tevrak_udr!Cut", udr)

    def test_the_file_carries_bytes_that_are_not_utf8(self):
        with tempfile.TemporaryDirectory() as folder:
            table = os.path.join(folder, "exports.table")
            with open(table, "wb") as file:
                file.write(TWO_ROWS.format(manual="caf\xe9 in Latin-1").encode("latin-1"))
            with open(os.path.join(folder, "released.ordinals"), "w") as file:
                file.write("1 Shift\n")
            for script, head in HEADS.items():
                with open(os.path.join(folder, script.replace(".sql", ".head.sql")), "w") as file:
                    file.write(head)
            out = os.path.join(folder, "out")
            self.assertEqual(g.main([table, os.path.join(folder, "released.ordinals"), folder, out]), 0)
            for script in HEADS:
                with open(os.path.join(out, "sql", script), "rb") as file:
                    self.assertIn(b"\n-- caf\xe9 in Latin-1\n", file.read())


def row(ordinal, name, arguments="date_value INTEGER", result="INTEGER", legacy="integer", body="Cal::AddDays"):
    return (f"{ordinal} {name} ({arguments}) RETURNS {result}\n  legacy {legacy}\n  body   {body}\n"
            f"  manual About {name}.\n\n")


class Faults(unittest.TestCase):
    CASES = [
        # (what, table, released, message)
        ("a row without its body line", "1 A (d INTEGER) RETURNS INTEGER\n  legacy integer\n  manual m\n", "",
         "exports.table:1 A: no body line"),
        ("a row without its manual line", row(1, "A") + "2 B () RETURNS INTEGER\n  legacy integer\n  body f\n", "",
         "exports.table:6 B: no manual line"),
        ("a detail line given twice", "1 A () RETURNS INTEGER\n  legacy integer\n  body f\n  body g\n  manual m\n",
         "", "exports.table:4 A: a second body line"),
        ("an unknown detail line", row(1, "A") + "  notes more\n", "",
         "exports.table:6 A: 'notes' is not one of the lines legacy, body, manual"),
        ("an unknown argument type", row(1, "A") + row(2, "B", arguments="x FLOAT"), "",
         "exports.table:6 B: argument 'x FLOAT' is not a lower-case name and INTEGER or VARCHAR(n) CHARACTER SET NONE"),
        ("a text in another character set", row(1, "A", arguments="s VARCHAR(8) CHARACTER SET UTF8"), "",
         "exports.table:1 A: argument 's VARCHAR(8) CHARACTER SET UTF8' is not"),
        ("an argument named twice", row(1, "A", arguments="d INTEGER, d INTEGER"), "",
         "exports.table:1 A: argument 'd' is named twice"),
        ("a VARCHAR too large", row(1, "A", arguments="s VARCHAR(40000)"), "",
         "exports.table:1 A: argument 's VARCHAR(40000)': a VARCHAR holds 1 to 32765 bytes"),
        ("an unknown result type", row(1, "A", result="BIGINT"), "",
         "exports.table:1 A: result 'BIGINT' is not INTEGER or VARCHAR(n) CHARACTER SET NONE"),
        ("an unknown result kind", row(1, "A", legacy="pointer"), "",
         "exports.table:1 A: legacy 'pointer' is not one of integer, allocated, buffer"),
        ("a text result as an integer", row(1, "A", result="VARCHAR(10)"), "",
         "exports.table:1 A: returns VARCHAR(10) as legacy integer"),
        ("a buffer of another type than its source", row(1, "A", arguments="s VARCHAR(8), n INTEGER",
                                                         result="VARCHAR(9)", legacy="buffer"), "",
         "exports.table:1 A: returns into a buffer, so its result must be its first argument's type"),
        ("more arguments than the server passes", row(1, "A", arguments=", ".join(f"a{i} INTEGER" for i in range(16))),
         "", "exports.table:1 A: the server passes a legacy function at most 15 arguments"),
        ("a body that is no C++ name", row(1, "A", body="f(); system"), "",
         "exports.table:1 A: body 'f(); system' is not a C++ function name"),
        ("a duplicate name", row(1, "A") + row(2, "B") + row(3, "A"), "",
         "exports.table:11 A: the name is already that of the row at line 1"),
        ("a duplicate ordinal", row(1, "A") + row(2, "B") + row(2, "C"), "",
         "exports.table:11 C: ordinal 2 is already B's, at line 6"),
        ("an ordinal skipped", row(1, "A") + row(3, "C"), "",
         "exports.table:6 C: ordinal 3 is out of sequence: the next row takes 2"),
        ("a line that is no row", row(1, "A") + "2 B missing its parentheses\n", "",
         "exports.table:6: cannot read the line '2 B missing its parentheses'"),
        ("a detail before any row", "  legacy integer\n", "", "exports.table:1: cannot read the line"),
        ("a released function missing", row(1, "A") + row(2, "C"), "1 A\n2 B\n",
         "released.ordinals:2 B: released at ordinal 2, is missing from exports.table"),
        ("a released function moved", row(1, "B") + row(2, "A"), "1 A\n2 B\n",
         "exports.table:6 A: released at ordinal 1, moved to 2\nexports.table:1 B: released at ordinal 2, moved to 1"),
        ("a released list that cannot be read", row(1, "A"), "1 A extra\n",
         "released.ordinals:1: cannot read the line '1 A extra'"),
        ("an empty table", "# nothing\n", "", "exports.table: no rows"),
    ]

    def test_each_fault_names_its_line_and_function(self):
        for what, text, released, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(g.TableError) as caught:
                    table_of(text, released)
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_a_released_row_swallowed_by_a_manual_is_named_at_its_own_line(self):
        # A manual's "[" once made the following rows vanish, blamed on the wrong function.
        text = row(1, "A").replace("About A.", "About [A.") + row(2, "B")
        table = table_of(text, "1 A\n2 B\n")
        self.assertEqual([r.name for r in table.rows], ["A", "B"])

    def test_the_program_reports_a_fault_and_writes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            table = os.path.join(folder, "exports.table")
            with open(table, "w") as file:
                file.write(row(1, "A", legacy="pointer"))
            with open(os.path.join(folder, "released.ordinals"), "w") as file:
                file.write("")
            out = os.path.join(folder, "out")
            run = subprocess.run([sys.executable, os.path.join(BOUNDARY, "generate_exports.py"), table,
                                  os.path.join(folder, "released.ordinals"), folder, out],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr, "exports.table:1 A: legacy 'pointer' is not one of integer, allocated, buffer\n")
            self.assertFalse(os.path.exists(out))


class CompileChecks(unittest.TestCase):
    def test_each_row_is_held_to_its_body_by_line_and_argument(self):
        table = table_of(row(1, "A", arguments="s VARCHAR(8) CHARACTER SET NONE, n INTEGER", body="f"))
        self.assertEqual(g.row_checks(table), g.GENERATED + textwrap.dedent("""\
            TEVRAK_ROW_ARITY("exports.table:1 A", f, 2)
            TEVRAK_ROW_ARGUMENT("exports.table:1 A", f, 1, VARCHAR, "s")
            TEVRAK_ROW_ARGUMENT("exports.table:1 A", f, 2, INTEGER, "n")
            TEVRAK_ROW_RESULT("exports.table:1 A", f, INTEGER)
            """))


if __name__ == "__main__":
    unittest.main(verbosity=2)
