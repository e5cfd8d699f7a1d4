"""The runner's safe mode, run as the editor runs it: python -I sandbox.py."""

import http.server
import json
import os
import socketserver
import subprocess
import sys
import tempfile
import threading
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tulvo",
                      "sandbox.py")


def run(code, timeout=30, extra=None):
    """The exit code, the output and the folder's files of one run."""
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "script.py")
        with open(script, "w", encoding="utf-8") as f:
            f.write(code)
        env = {"PATH": os.environ.get("PATH", ""), "HOME": folder, "TMP": folder,
               "TULVO_PROJECT": folder, "TULVO_URL": "http://127.0.0.1:9"}
        env.update(extra or {})
        done = subprocess.run([sys.executable, "-I", RUNNER, script, str(timeout)], cwd=folder,
                              env=env, capture_output=True, text=True, timeout=timeout + 20)
        files = {}
        for name in sorted(os.listdir(folder)):
            if name != "script.py":
                with open(os.path.join(folder, name), "rb") as f:
                    files[name] = f.read()
        return done.returncode, done.stdout + done.stderr, files


class SafeMode(unittest.TestCase):
    def test_refused_imports_and_names_fail_the_run(self):
        cases = [
            ("import subprocess", "subprocess can't be imported here"),
            ("import sys", "sys can't be imported here"),
            ("from importlib import import_module", "importlib can't be imported here"),
            ("x = tl.__class__", "names starting with _ are refused here (__class__)"),
            ("getattr(tl, '__dict__')", "names starting with _ are refused here (__dict__)"),
            ("import os\nos.system('true')", "has no attribute 'system'"),
            ("import time\ntime.sleep(1)", "has no attribute 'sleep'"),
            ("open('/tmp/tulvo-outside.txt', 'w')", "writes only in its own folder"),
            ("exec('1')", "name 'exec' is not defined"),
        ]
        for code, said in cases:
            with self.subTest(code=code):
                status, output, _ = run(code)
                self.assertEqual(status, 1, output)
                self.assertIn(said, output)

    def test_allowed_modules_and_the_given_names_are_there(self):
        status, output, files = run(
            "import re, os, time, collections, itertools\n"
            "for _ in range(2): pass\n"
            "tulvo.result({'cwd': os.getcwd() == os.environ['TMP'], 'tl': isinstance(tl, tulvo.Timeline),\n"
            "  'math': math.floor(2.5), 'listed': os.listdir('.'), 'now': time.time() > 0})\n")
        self.assertEqual(status, 0, output)
        self.assertEqual(json.loads(files["result.json"]),
                         {"cwd": True, "tl": True, "math": 2, "listed": ["script.py"], "now": True})

    def test_system_exit_ends_by_choice_with_its_reason_last(self):
        cases = [("print('looked')\nraise SystemExit('too dark')", "looked\ntoo dark\n"),
                 ("raise SystemExit", "")]
        for code, output in cases:
            with self.subTest(code=code):
                status, out, _ = run(code)
                self.assertEqual(status, 3)
                self.assertEqual(out, output)

    def test_an_exception_names_its_line_in_the_script(self):
        status, output, _ = run("x = 1\ny = {}['missing']\n")
        self.assertEqual(status, 1)
        self.assertIn('File "script.py", line 2', output)
        self.assertTrue(output.endswith("KeyError: 'missing'\n"), output)
        self.assertNotIn("sandbox.py", output)

    def test_a_script_past_its_time_is_stopped_by_the_runner(self):
        status, output, _ = run("while True:\n    pass\n", timeout=1)
        self.assertEqual(status, 1)
        self.assertIn("the script ran past its 1 s", output)

    def test_shown_pictures_and_result_land_in_the_folder(self):
        status, output, files = run(
            "tulvo.show(b'\\x89PNG one')\n"
            "with open('drawn.png', 'wb') as f:\n"
            "    f.write(b'\\x89PNG two')\n"
            "tulvo.show('drawn.png')\n"
            "tulvo.result([1, 2])\n"
            "for i in range(7):\n"
            "    try:\n"
            "        tulvo.show(b'x')\n"
            "    except tulvo.TulvoError as e:\n"
            "        print(e)\n")
        self.assertEqual(status, 0, output)
        self.assertEqual(output, "a run shows at most 8 pictures\n")
        self.assertEqual(files["shown-01"], b"\x89PNG one")
        self.assertEqual(files["shown-02"], b"\x89PNG two")
        self.assertIn("shown-08", files)
        self.assertEqual(json.loads(files["result.json"]), [1, 2])

    def test_an_unreachable_editor_is_a_tulvo_error(self):
        status, output, _ = run("try:\n    tl.fps\nexcept tulvo.TulvoError as e:\n    print('refused:', e)\n")
        self.assertEqual(status, 0, output)
        self.assertIn("refused: the editor can't be reached", output)

    def test_with_a_socket_the_editor_is_reached_through_it(self):
        seen = []

        class Editor(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append((self.path, self.headers["Host"], self.headers["Authorization"]))
                body = json.dumps({"error": "no timeline \"t9\""}).encode()
                self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        with tempfile.TemporaryDirectory() as where:
            path = os.path.join(where, "editor.sock")
            server = socketserver.UnixStreamServer(path, Editor)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                status, output, _ = run(
                    "try:\n    tl.fps\nexcept tulvo.TulvoError as e:\n    print('refused:', e)\n",
                    extra={"TULVO_SOCKET": path, "TULVO_TOKEN": "tok", "TULVO_TIMELINE": "t9"})
            finally:
                server.shutdown()
                server.server_close()
        self.assertEqual(status, 0, output)
        self.assertIn('refused: no timeline "t9"', output)
        self.assertTrue(seen, "the call went by the socket, not the port")
        path, host, auth = seen[0]
        self.assertTrue(path.startswith("/api/timelines/t9"), path)
        self.assertEqual((host, auth), ("127.0.0.1:9", "Bearer tok"))


if __name__ == "__main__":
    unittest.main()
