"""The CRM service: plain HTTP GET on fifteen "*.action" paths.

Every request is checked strictly, as the CRM plug-in must send it:
  - method GET, HTTP/1.1, User-Agent exactly "WinHTTP CRM/1.0", no body,
    no Accept header;
  - the path is one of the fifteen actions, with exactly its parameters in
    their order, "sign" last;
  - every text value percent-encoded (bytes of its UTF-8 form outside
    letters, digits and "-", ".", "_", "~" as "%XY", upper-case digits),
    decoding to valid UTF-8; numbers in decimal;
  - sign equal to the configured token.
A request that fails a check is answered {"success":0,"errorMsg":"bad request"}.

Each request is appended to --record as one JSON line:
  {"ok": bool, "errors": [...], "action": name, "params": {name: decoded text},
   "agent": text, "in_flight": requests being served when it arrived (itself included),
   "at": seconds since the peer started}

Answers are scripted by the JSON file --script, read again whenever it
changes (counters start over then):
  {"<action>": [answer, ...], "*": [answer, ...]}
Answers of an action are used in turn; the last one repeats. An answer is
  {"body": text} or {"json": value}   the body (default: a success answer
                                       of the action's shape)
  "delay": seconds                    waits before answering
  "status": number                    HTTP status (default 200)
  "drop": true                        closes the connection without an answer
  "pad": n                            n blanks after the body (a huge answer)
  "drip": seconds                     sends the answer one byte at a time,
                                      this long apart
Without a script (or an answer for the action) every action answers success.
"""
import json
import os
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common

DEFAULT_TOKEN = "Tz9$kP2^wN7&d"
AGENT = "WinHTTP CRM/1.0"

# path -> parameters in order (sign comes last), and which are numbers.
ACTIONS = {
    "/case/queryWorkNoByPin.action": ["pin"],
    "/privatequeueresult/queryPrivateQueueResult.action": ["workNo", "#pageIndex", "#pageSize"],
    "/eventsummary/queryEventSummaryResult.action": [],
    "/case/queryCaseAndLog.action": ["queryCode", "#codeType", "employeeCode"],
    "/case/queryWebMessage.action": ["queryCode"],
    "/case/queryWebMessageDetail.action": ["ids"],
    "/case/queryReWork.action": ["queryCode", "pin", "#pageIndex", "#pageSize"],
    "/case/saveLogInfo.action": ["caseID", "employeeCode", "content", "#synOrder", "orderId"],
    "/closeandsaveresult/closeAndSaveResult.action": [
        "caseID", "employeeCode", "#operateType", "#outlineOneId", "#outlineTwoId"],
    "/readed/setReaded.action": ["caseId", "#tabId"],
    "/case/queryLogs.action": ["orderId"],
    "/wos/qryCasesByOrderId.action": ["orderId"],
    "/wos/qryWosmaininfoByCaseid.action": ["caseId"],
    "/wos/qrySubWosByMainid.action": ["mainId"],
    "/wos/qryWosoperDetail.action": ["mainId", "wosId"],
}

_ENCODED = re.compile(r"(?:[A-Za-z0-9._~-]|%[0-9A-F]{2})*")
_NUMBER = re.compile(r"-?[0-9]+")
_lock = threading.Lock()
_state = {"script": {}, "stamp": None, "counts": {}, "in_flight": 0}
_started = time.monotonic()


def action_name(path):
    return path.rsplit("/", 1)[-1][: -len(".action")]


def default_answer(action, params):
    if action == "queryWorkNoByPin":
        return {"success": 1, "errorMsg": "", "workNo": "W" + params.get("pin", "")}
    if action == "queryPrivateQueueResult":
        return {"success": 1, "errorMsg": "", "totalPage": 1, "totalItem": 1,
                "count": {"finishCaseCount": 1, "dealingCaseCount": 2, "closeFailCount": 0, "unDealCaseCount": 0},
                "record": [{"remind": ["1"], "caseId": 1001, "createTime": "2026-12-17 09:00:00",
                            "customerID": "buyer", "caseSource": "web", "userName": "张三",
                            "orderCode": 700000000001, "caseSummary": "物流"}]}
    if action == "queryEventSummaryResult":
        return {"success": 1, "errorMsg": "", "recordInfo": [
            {"id": 1, "code": "01", "name": "物流", "level": 1},
            {"id": 2, "code": "0101", "name": "未发货", "level": 2}]}
    return {"success": 1, "errorMsg": ""}


def load_script(path):
    """The script, read again when the file changed; the caller holds _lock."""
    if not path:
        return
    try:
        stamp = os.stat(path)
        stamp = (stamp.st_mtime_ns, stamp.st_size)
    except OSError:
        stamp = None
    if stamp == _state["stamp"]:
        return
    _state["stamp"] = stamp
    _state["counts"] = {}
    try:
        with open(path, encoding="utf-8") as f:
            _state["script"] = json.load(f)
    except (OSError, ValueError):
        _state["script"] = {}


def next_answer(action):
    answers = _state["script"].get(action) or _state["script"].get("*")
    if not answers:
        return {}
    n = _state["counts"].get(action, 0)
    _state["counts"][action] = n + 1
    return answers[min(n, len(answers) - 1)]


def check(handler, token):
    errors = []
    split = urllib.parse.urlsplit(handler.path)
    if handler.request_version != "HTTP/1.1":
        errors.append("not HTTP/1.1")
    if handler.headers.get("User-Agent") != AGENT:
        errors.append("agent %r" % handler.headers.get("User-Agent"))
    if "Accept" in handler.headers:
        errors.append("an Accept header")
    if int(handler.headers.get("Content-Length") or 0) != 0:
        errors.append("a body")
    names = ACTIONS.get(split.path)
    if names is None:
        return ["unknown path %s" % split.path], None, {}
    expected = [n.lstrip("#") for n in names] + ["sign"]
    pairs = [p.split("=", 1) for p in split.query.split("&")] if split.query else []
    if any(len(p) != 2 for p in pairs) or [p[0] for p in pairs] != expected:
        return errors + ["parameters %r, expected %r" % ([p[0] for p in pairs], expected)], action_name(
            split.path), {}
    params = {}
    for (name, raw), declared in zip(pairs, names + ["sign"]):
        if declared.startswith("#"):
            if not _NUMBER.fullmatch(raw):
                errors.append("%s is no decimal number: %r" % (name, raw))
            params[name] = raw
            continue
        if not _ENCODED.fullmatch(raw):
            errors.append("%s is not percent-encoded as expected: %r" % (name, raw))
            continue
        try:
            params[name] = urllib.parse.unquote_to_bytes(raw).decode("utf-8")
        except UnicodeDecodeError:
            errors.append("%s is no UTF-8" % name)
    if params.get("sign") != token:
        errors.append("wrong sign")
    params.pop("sign", None)
    return errors, action_name(split.path), params


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_path = None
    script_path = None
    token = DEFAULT_TOKEN

    def log_message(self, *args):
        pass

    def _answer(self, code, body):
        try:
            self.send_response(code)
            self.send_header("Content-Type", "application/json;charset=UTF-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except OSError:
            pass  # the client gave up

    def do_GET(self):
        with _lock:
            _state["in_flight"] += 1
            in_flight = _state["in_flight"]
            load_script(self.script_path)
        try:
            self._serve(in_flight)
        finally:
            with _lock:
                _state["in_flight"] -= 1

    def do_POST(self):
        self._answer(405, b"")

    def _serve(self, in_flight):
        errors, action, params = check(self, self.token)
        with _lock:
            answer = next_answer(action) if action else {}
            entry = {"ok": not errors, "errors": errors, "action": action, "params": params,
                     "agent": self.headers.get("User-Agent"), "in_flight": in_flight,
                     "at": round(time.monotonic() - _started, 3)}
            with open(self.record_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        if answer.get("delay"):
            time.sleep(float(answer["delay"]))
        if errors:
            body = json.dumps({"success": 0, "errorMsg": "bad request"}).encode()
        elif "body" in answer:
            body = answer["body"].encode("utf-8")
        elif "json" in answer:
            body = json.dumps(answer["json"], ensure_ascii=False).encode("utf-8")
        else:
            body = json.dumps(default_answer(action, params), ensure_ascii=False).encode("utf-8")
        if answer.get("drop"):
            self.close_connection = True
            return
        body += b" " * int(answer.get("pad", 0))
        if answer.get("drip"):
            return self._drip(body, float(answer["drip"]))
        self._answer(int(answer.get("status", 200)), body)

    def _drip(self, body, seconds):
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/json;charset=UTF-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(seconds)
        except OSError:
            pass  # the client gave up


def main(argv):
    p = common.parser("CRM service")
    p.add_argument("--record", required=True)
    p.add_argument("--script", default="")
    p.add_argument("--token", default=DEFAULT_TOKEN)
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.record_path = args.record
    Handler.script_path = args.script
    Handler.token = args.token
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
