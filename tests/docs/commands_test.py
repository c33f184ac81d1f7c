#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tests/docs/commands.py and tests/packages/readme-commands on small documents of their own: each
kind of block they must refuse is refused with its reason, so that a document never holds a
command that no test runs; and what they take, they take whole and in its place."""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import commands as c  # noqa: E402

FENCE = "```"


def blocks(text):
    found = c.blocks_of("doc.md", textwrap.dedent(text).replace("'''", FENCE))
    for block in found:
        c.classified(block)
    return found


class Blocks(unittest.TestCase):
    def test_what_cannot_be_classified_fails_with_its_line(self):
        cases = [
            ("a fence without a language", "Text\n\n'''\nls\n'''\n", "doc.md:3: a block of no language"),
            ("another language", "'''python\nprint(1)\n'''\n", "doc.md:1: a block of python"),
            ("commands without a place", "'''sh\nls\n'''\n", "doc.md:1: a sh block names no place"),
            ("a place no test runs", "'''sh somewhere\nls\n'''\n", "doc.md:1: a sh block names somewhere"),
            ("a text block with a place", "'''text build\nls\n'''\n", "doc.md:1: a text block holds no commands"),
            ("an indented code block", "Run this:\n\n    tools/run\n", "doc.md:3: an indented code block"),
            ("a tab-indented code block", "Run this:\n\n\ttools/run\n", "doc.md:3: an indented code block"),
            ("a fence never closed", "'''sh build\nls\n", "doc.md:1: a block that is never closed"),
        ]
        for name, text, fault in cases:
            with self.subTest(name), self.assertRaises(c.Fault) as raised:
                blocks(text)
            self.assertIn(fault, str(raised.exception))

    def test_blocks_inside_list_items_keep_their_place_and_lose_the_items_indent(self):
        found = blocks("""\
            1. **Convert**, through the server:

               '''sh debian
               isql-fb -q -bail -input a.sql localhost:/db.fdb
               '''

               A paragraph of the item, indented as the item's text is.
            2. Then:

               '''text
               SaveLogAccess = None
               '''
            """)
        self.assertEqual([(b.line, b.language, b.place, b.text) for b in found], [
            (3, "sh", "debian", "isql-fb -q -bail -input a.sql localhost:/db.fdb\n"),
            (10, "text", "", "SaveLogAccess = None\n"),
        ])

    def test_commands_lose_their_comments_but_not_their_options(self):
        block = blocks("""\
            '''sh not-run
            tools/test --firebird /opt/firebird        # every SQL test there
            tools/bench

            '''
            """)[0]
        self.assertEqual(block.commands(), ["tools/test --firebird /opt/firebird", "tools/bench"])


class NotRunAndToolsTest(unittest.TestCase):
    TOOLS_TEST = 'start bookworm "tools/debian-package $out/bookworm-again && tools/linux-archive $out/archive"\n'

    def check(self, text, not_run, cells=()):
        return c.check_blocks(blocks(text), self.TOOLS_TEST, list(cells), not_run)

    def test_a_not_run_command_needs_its_name_and_reason_and_every_name_a_command(self):
        text = "'''sh not-run\ntools/bench\n'''\n"
        self.assertEqual(self.check(text, {"tools/bench": "minutes"}), ["tools/bench"])
        with self.assertRaisesRegex(c.Fault, "tools/bench is marked not-run, but NOT_RUN .* does not name it"):
            self.check(text, {})
        with self.assertRaisesRegex(c.Fault, "NOT_RUN names what no document prints any more: tools/old"):
            self.check(text, {"tools/bench": "minutes", "tools/old": "gone"})
        # A row of the table of functions that is not run is named the same way.
        self.assertEqual(self.check(text, {"tools/bench": "m", "`GetTick()` at boot": "b"}, ["`GetTick()` at boot"]),
                         ["`GetTick()` at boot", "tools/bench"])

    def test_a_tools_test_command_is_a_whole_command_of_tools_test(self):
        cases = [
            ("tools/linux-archive build/packages/archive", True),
            ("tools/debian-package build/packages/bookworm-again", True),
            ("tools/debian-package build/packages/bookworm", False),  # only a longer one is there
            ("tools/linux-archive build/packages", False),
        ]
        for command, found in cases:
            with self.subTest(command):
                text = f"'''sh tools-test\n{command}\n'''\n"
                if found:
                    self.check(text, {})
                else:
                    with self.assertRaisesRegex(c.Fault, "tools/test has no line that runs"):
                        self.check(text, {})


class Scripts(unittest.TestCase):
    def test_a_place_runs_its_blocks_in_order_and_shows_each_before_it(self):
        found = blocks("""\
            '''sh build
            echo one
            '''
            '''sh debian
            echo elsewhere
            '''
            '''sh build
            cat <<'EOF'
            two
            EOF
            '''
            """)
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", c.script("build", found)], capture_output=True, text=True)
        self.assertEqual(done.stdout, "## doc.md:1\n# echo one\none\n## doc.md:7\n# cat <<'EOF'\n# two\n# EOF\ntwo\n")
        with self.assertRaisesRegex(c.Fault, "no document has a block of the place archive"):
            c.script("archive", found)

    def test_a_failed_statement_of_an_sql_block_fails_its_script(self):
        script = c.script("build", blocks("'''sql build\nselect 1 from rdb$database;\n'''\n"))
        # tools/run stands in as isql does: it reports the failure and exits 0.
        with tempfile.TemporaryDirectory() as folder:
            tools = Path(folder, "tools")
            tools.mkdir()
            run = tools / "run"
            for output, status in (("1\n", 0), ("Statement failed, SQLSTATE = 42S02\n", 1)):
                run.write_text(f"#!/bin/sh\ncat > /dev/null\necho '{output.strip()}'\n")
                run.chmod(0o755)
                done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder, capture_output=True)
                self.assertEqual(done.returncode, status, output)


class Links(unittest.TestCase):
    def test_each_link_leads_to_its_file_and_heading(self):
        with tempfile.TemporaryDirectory() as folder:
            docs = Path(folder, "docs")
            docs.mkdir()
            Path(docs, "versions.md").write_text("# Versions\n\n## Your own server: tools/test --firebird\n")
            readme = Path(folder, "README.md")
            cases = [
                ("[own](docs/versions.md#your-own-server-toolstest---firebird)", None),
                ("[top](#top) and [site](https://example.invalid/x)\n\n# Top", None),
                ("[gone](docs/security.md)", "leads to no file"),
                ("[gone](docs/versions.md#moving)", "leads to no heading of versions.md"),
                ("'''text\n[inside a block](nowhere.md)\n'''", None),
            ]
            for link, fault in cases:
                with self.subTest(link):
                    readme.write_text(link.replace("'''", FENCE) + "\n")
                    if fault is None:
                        c.check_links(readme)
                    else:
                        with self.assertRaisesRegex(c.Fault, fault):
                            c.check_links(readme)


class TextDocuments(unittest.TestCase):
    def test_an_indented_line_is_a_command_or_fails(self):
        readme_commands = HERE.parent / "packages" / "readme-commands"
        good = "Title\n=====\n\nInstalling\n----------\n\n  a list, two spaces in\n\n    # apt-get install x\n"
        with tempfile.TemporaryDirectory() as folder:
            file = Path(folder, "README.Debian")
            for text, status, output in ((good, 0, "apt-get install x\n"), (good + "    apt-get install y\n", 1, "")):
                file.write_text(text)
                done = subprocess.run(["bash", str(readme_commands), str(file), "-"], capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stdout), (status, output), done.stderr)


if __name__ == "__main__":
    unittest.main()
