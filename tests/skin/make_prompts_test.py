#!/usr/bin/env python3
"""The language-table generator's check: every kind of hand edit of a Prompt.xml fails it, naming
the file and key, and the check writes nothing; the writer keeps keys that only the files hold."""
import ast
import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import quoteattr

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "skin", "tools", "make_prompts.py")
LANGS = ["CN", "EN", "ESP", "GEN", "IT"]


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, encoding="utf-8")


class MakePromptsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.assertEqual(run("--root", self.root).returncode, 0)

    def tearDown(self):
        self.folder.cleanup()

    def path(self, lang):
        return os.path.join(self.root, lang, "Prompt.xml")

    def read(self, lang):
        with open(self.path(lang), "rb") as f:
            return f.read()

    def write(self, lang, data):
        with open(self.path(lang), "wb") as f:
            f.write(data)

    def test_written_tables_pass_the_check(self):
        result = run("--check", "--root", self.root)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_hand_edit_fails_naming_file_and_key_and_nothing_is_written(self):
        close = b"</ROOT>"
        cases = [
            ("changed value", "GEN", lambda d: d.replace(b'value="Schlie\xc3\x9fen"', b'value="Zu"', 1),
             ["GEN/Prompt.xml key 1003", "'Zu'"]),
            ("added key", "EN", lambda d: d.replace(close, b'  <Prompt key="9999" value="Extra"/>\n' + close),
             ["EN/Prompt.xml key 9999 is in no table", "9999:"]),
            ("removed key", "IT", lambda d: d.replace(b'  <Prompt key="1003" value="Chiudi"/>\n', b""),
             ["IT/Prompt.xml lacks key 1003"]),
            ("key twice", "ESP", lambda d: d.replace(close, b'  <Prompt key="1003" value="Cerrar"/>\n' + close),
             ["ESP/Prompt.xml gives key 1003 twice"]),
            ("layout only", "CN", lambda d: d.replace(b"\n", b"\r\n"), ["CN/Prompt.xml", "layout"]),
            ("broken XML", "EN", lambda d: d.replace(close, b""), ["EN/Prompt.xml is not well-formed"]),
            ("missing file", "IT", None, ["IT/Prompt.xml is missing"]),
        ]
        for name, lang, edit, expected in cases:
            with self.subTest(name):
                original = self.read(lang)
                if edit is None:
                    os.remove(self.path(lang))
                else:
                    edited = edit(original)
                    self.assertNotEqual(edited, original)
                    self.write(lang, edited)
                before = {l: os.path.exists(self.path(l)) and self.read(l) for l in LANGS}
                result = run("--check", "--root", self.root)
                self.assertEqual(result.returncode, 1)
                for text in expected:
                    self.assertIn(text, result.stderr)
                self.assertEqual(before, {l: os.path.exists(self.path(l)) and self.read(l) for l in LANGS})
                self.write(lang, original)

    def test_writer_keeps_keys_only_the_files_hold_and_prints_their_entry(self):
        # A value that needs escaping both in XML and in Python.
        awkward = 'a "quoted" <b> & back\\slash'
        for lang in LANGS:
            added = f'  <Prompt key="9999" value={quoteattr(lang + " " + awkward)}/>\n</ROOT>'
            self.write(lang, self.read(lang).replace(b"</ROOT>", added.encode("utf-8")))
        before = [self.read(lang) for lang in LANGS]
        result = run("--root", self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("--drop", result.stderr)
        self.assertEqual(before, [self.read(lang) for lang in LANGS])
        # The printed entry pasted into a TEXTS dict gives the five values back.
        entry = result.stderr[result.stderr.index("    9999:"):result.stderr.index("Nothing written")]
        self.assertEqual(ast.literal_eval("{" + entry + "}")[9999], tuple(f"{lang} {awkward}" for lang in LANGS))
        result = run("--drop", "--root", self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b'key="9999"', self.read("EN"))
        self.assertEqual(run("--check", "--root", self.root).returncode, 0)


if __name__ == "__main__":
    unittest.main()
