"""The maker's usage-statistics service: POST /client/receive.action.

It checks the form body as the client must send it: exactly the fields
"token" and "client_json", the token as configured, client_json
percent-encoded twice (every byte but ASCII letters and digits, upper-case
digits), the decoded text a compact JSON object with sorted keys and a final
"\n", holding only the non-empty string arrays "installmsg", "msgboxmsg" and
"quicklinkmsg", each string itself such a JSON text of its record's shape.

Each request is appended to --record as one JSON line:
  {"ok": true|false, "errors": [...], "answer": <mode used>, "client": <object or null>}
"client" maps each array to its strings parsed as JSON.

Answer modes, set with GET /control/<mode>[/<seconds>]:
  ok        200, '{"code":1}' percent-encoded (the default)
  code0     200, '{"code":0}' percent-encoded
  empty     200, empty body
  garbage   200, text that is no JSON
  status    500
  stall     waits <seconds> (default 15), then answers ok
  slow      waits <seconds>, then answers ok
  flaky     alternates code0 and ok, starting with code0
A request whose body fails a check is answered code0 whatever the mode.
"""
import json
import re
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common

DEFAULT_TOKEN = "6D2F9A4C1E7B3D8A5F0C2E9B4A7D1F6C3B8E0A5D2C9F4E71"
_ESCAPED = re.compile(rb"(?:[A-Za-z0-9]|%[0-9A-F]{2})*")
_lock = threading.Lock()
_state = {"mode": "ok", "seconds": 0.0, "count": 0}


def escape(data):
    return b"".join(
        bytes([c]) if (48 <= c <= 57 or 65 <= c <= 90 or 97 <= c <= 122) else b"%%%02X" % c for c in data
    )


def unescape_strict(data, errors, what):
    if not _ESCAPED.fullmatch(data):
        errors.append("%s is not percent-encoded as expected" % what)
        return None
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i : i + 1] == b"%":
            out.append(int(data[i + 1 : i + 3], 16))
            i += 3
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n"


def parse_canonical(text, errors, what):
    try:
        value = json.loads(text)
    except ValueError:
        errors.append("%s is not JSON" % what)
        return None
    if canonical(value) != text:
        errors.append("%s is not the compact sorted form: %r" % (what, text))
    return value


def all_strings(obj, keys):
    return isinstance(obj, dict) and sorted(obj) == sorted(keys) and all(isinstance(obj[k], str) for k in keys)


def check_record(array, value, errors, what):
    if not isinstance(value, dict):
        errors.append("%s is not an object" % what)
    elif array == "installmsg":
        if not all_strings(value, ["dn", "osver", "pf", "type", "ver"]):
            errors.append("%s has not the setup shape" % what)
        elif value["dn"] != "pc" or value["type"] not in ("in", "un", "up"):
            errors.append("%s has a wrong dn or type" % what)
    else:
        kind = 2 if array == "msgboxmsg" else 3
        keys = ["num", "so", "time", "ty", "type"] if kind == 2 else ["href", "num"]
        if sorted(value) != ["Message", "MessageType", "pin"] or value["MessageType"] != kind or not isinstance(
            value["pin"], str
        ):
            errors.append("%s has not the shape of type %d" % (what, kind))
        elif not isinstance(value["Message"], list) or not value["Message"]:
            errors.append("%s has no events" % what)
        elif not all(all_strings(m, keys) for m in value["Message"]):
            errors.append("%s has a malformed event" % what)
        elif kind == 3 and (len(value["Message"]) != 1 or value["Message"][0]["num"] != "1"):
            errors.append("%s is not one click" % what)


def check_body(body, token):
    errors = []
    fields = body.split(b"&")
    if len(fields) != 2 or not fields[0].startswith(b"token=") or not fields[1].startswith(b"client_json="):
        return ["the body is not token=...&client_json=..."], None
    if fields[0][len(b"token=") :].decode("latin-1") != token:
        errors.append("wrong token")
    once = unescape_strict(fields[1][len(b"client_json=") :], errors, "client_json")
    twice = unescape_strict(once, errors, "client_json decoded once") if once is not None else None
    if twice is None:
        return errors, None
    try:
        text = twice.decode("utf-8")
    except UnicodeDecodeError:
        return errors + ["client_json is not UTF-8"], None
    client = parse_canonical(text, errors, "client_json")
    if not isinstance(client, dict) or not client:
        return errors + ["client_json is not a non-empty object"], None
    parsed = {}
    for array, items in client.items():
        if array not in ("installmsg", "msgboxmsg", "quicklinkmsg"):
            errors.append("unknown array %s" % array)
            continue
        if not isinstance(items, list) or not items or not all(isinstance(s, str) for s in items):
            errors.append("%s is not a non-empty array of strings" % array)
            continue
        parsed[array] = []
        for n, item in enumerate(items):
            what = "%s[%d]" % (array, n)
            value = parse_canonical(item, errors, what)
            check_record(array, value, errors, what)
            parsed[array].append(value)
    return errors, parsed


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_path = None
    token = DEFAULT_TOKEN

    def log_message(self, *args):
        pass

    def _answer(self, code, body):
        try:
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
        except OSError:
            pass  # the client gave up (a stall)
        self.close_connection = True

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if len(parts) >= 2 and parts[0] == "control":
            with _lock:
                _state["mode"] = parts[1]
                _state["seconds"] = float(parts[2]) if len(parts) > 2 else 15.0
                _state["count"] = 0
            self._answer(200, b"mode " + parts[1].encode())
        else:
            self._answer(404, b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if self.path != "/client/receive.action":
            self._answer(404, b"")
            return
        errors, client = check_body(body, self.token)
        with _lock:
            mode, seconds = _state["mode"], _state["seconds"]
            if mode == "flaky":
                mode = "code0" if _state["count"] % 2 == 0 else "ok"
            _state["count"] += 1
        if errors:
            mode = "code0"
        with _lock, open(self.record_path, "a", encoding="utf-8") as f:
            entry = {"ok": not errors, "errors": errors, "answer": mode, "client": client}
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        if mode in ("stall", "slow"):
            time.sleep(seconds)
        if mode == "empty":
            self._answer(200, b"")
        elif mode == "garbage":
            self._answer(200, b"<html>busy</html>")
        elif mode == "status":
            self._answer(500, escape(b'{"code":1}'))
        elif mode == "code0":
            self._answer(200, escape(b'{"code":0}'))
        else:
            self._answer(200, escape(b'{"code":1}'))


def main(argv):
    p = common.parser("usage-statistics service")
    p.add_argument("--record", required=True)
    p.add_argument("--token", default=DEFAULT_TOKEN)
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.record_path = args.record
    Handler.token = args.token
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
