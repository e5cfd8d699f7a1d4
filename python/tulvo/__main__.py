"""python -m tulvo wait <id>: waits until a background script (or render) of
the editor ends and prints what it answered, as JSON. It reaches the editor
at TULVO_URL with TULVO_TOKEN, in the project TULVO_PROJECT_ID when set.
Ends 0 when the run ended well, 1 when it failed or could not be waited for,
2 on a wrong command line."""

import json
import os
import sys
import urllib.error
import urllib.parse
import urllib.request

# Each request waits this long at most; the command asks again until the end.
_STEP = 300
_ACTIVE = {"running", "queued", "checking"}


def _get(path):
    url = os.environ.get("TULVO_URL", "").rstrip("/") + path
    req = urllib.request.Request(url)
    req.add_header("Authorization", "Bearer " + os.environ.get("TULVO_TOKEN", ""))
    project = os.environ.get("TULVO_PROJECT_ID", "")
    if project:
        req.add_header("X-Tulvo-Project", project)
    try:
        with urllib.request.urlopen(req, timeout=_STEP + 60) as res:
            return json.loads(res.read() or b"null")
    except urllib.error.HTTPError as err:
        text = err.read()
        try:
            answer = json.loads(text)
        except ValueError:
            answer = None
        message = answer.get("error") if isinstance(answer, dict) else None
        raise RuntimeError(message or text.decode("utf-8", "replace").strip()
                           or f"GET {path}: {err.code}") from None
    except (urllib.error.URLError, OSError) as err:
        raise RuntimeError(f"the editor can't be reached: {getattr(err, 'reason', err)}") from None


def wait(run_id):
    path = "/api/background/" + urllib.parse.quote(run_id, safe="") + f"?wait={_STEP}"
    while True:
        answer = _get(path)
        if not isinstance(answer, dict) or answer.get("status") not in _ACTIVE:
            return answer


def main(argv):
    if len(argv) != 2 or argv[0] != "wait" or not argv[1]:
        print("usage: python -m tulvo wait <id>", file=sys.stderr)
        return 2
    try:
        answer = wait(argv[1])
    except RuntimeError as err:
        print(f"tulvo wait {argv[1]}: {err}", file=sys.stderr)
        return 1
    print(json.dumps(answer, indent=2, ensure_ascii=False))
    ended_well = isinstance(answer, dict) and answer.get("status") == "done"
    return 0 if ended_well else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
