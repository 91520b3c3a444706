"""The chat service's plain HTTP endpoints on one address (port 80).

Endpoints and their default answers:
  GET  /clientRoute.action?pin&clientVer&clientType   "<route>" (--route, default "<addr>:6180")
  GET  /clientApi/checkVersion.action?pin&version&clientType
                                                     {"code":200,"url":"","info":"","version":V}
  GET  /domainList.action?token[&clientVer&clientType] the --hosts list as a JSON array
  POST /token/getLoginToken.action  clientsid=..&clientPin=..
                                                     URL-encoded {"loginToken":"success","token":..}
  POST /client_advice/clientAdvice.action  token=..&adviceClient=<JSON, encoded twice>
                                                     URL-encoded {"info":"感谢您的反馈！"}
  GET  /plugins/list.action?clientPin&clientsid      a JSON array of two plug-ins
  GET  /storeAccount/imAdd.action?clientsid&clientPin&newPin
  GET  /storeAccount/cancleAuthorize.action?sid&newPin&clientPin
                                                     URL-encoded text naming the account
  GET  /tracker/addTrackerInfo.action?token&trakcerInfo   "ok"
A wrong token is answered with 403. Query values are decoded the way the
service does: once, or twice for values the client encodes twice (pin,
clientPin of the plug-in list, newPin, adviceClient).

Test control:
  POST /__script   JSON {path: {"status": N, "body": T, "delay": seconds}}
                   replaces the answers of those paths ({} restores all)
  GET  /__requests JSON list of every request so far:
                   {"method", "path", "query" (raw), "values" (decoded), "body" (raw)}
"""
import json
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common

SERVER_LIST_TOKEN = "7B1E4A9C2F5D8B3E6A0C1F7D4B9E2A5C"
FEEDBACK_TOKEN = "3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95"
TRACKER_TOKEN = "A4C7E1B9D3F6A2C8E5B0D7F1A3C9E6B2D8F4A0C5E7B1D9F3"

# Values the client encodes twice.
_TWICE = {"pin", "newPin", "adviceClient"}

_lock = threading.Lock()
_requests = []
_script = {}


def _decode(values, twice):
    out = {}
    for key, value in values.items():
        value = urllib.parse.unquote(value, errors="replace")
        if key in twice:
            value = urllib.parse.unquote(value, errors="replace")
        out[key] = value
    return out


def _pairs(text):
    # Split without decoding: "+" is not a blank on this service.
    pairs = {}
    for piece in text.split("&"):
        if piece:
            key, _, value = piece.partition("=")
            pairs[key] = value
    return pairs


def _encoded(obj):
    return urllib.parse.quote(json.dumps(obj, ensure_ascii=False, separators=(",", ":")), safe="")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    route = ""
    hosts = []

    def log_message(self, *args):
        pass

    def _answer(self, status, body):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        path, _, query = self.path.partition("?")
        if path == "/__script":
            with _lock:
                changes = json.loads(body or "{}")
                if not changes:
                    _script.clear()
                _script.update(changes)
            return self._answer(200, "scripted")
        if path == "/__requests":
            with _lock:
                return self._answer(200, json.dumps(_requests, ensure_ascii=False))
        twice = set(_TWICE)
        if path == "/plugins/list.action":
            twice |= {"clientPin", "clientsid"}
        values = _decode(_pairs(query), twice)
        values.update(_decode(_pairs(body), twice))
        with _lock:
            _requests.append({"method": self.command, "path": path, "query": query, "values": values,
                              "body": body})
            scripted = _script.get(path)
        if scripted is not None:
            time.sleep(float(scripted.get("delay", 0)))
            return self._answer(int(scripted.get("status", 200)), scripted.get("body", ""))
        status, answer = self._default(path, values)
        self._answer(status, answer)

    def _default(self, path, values):
        if path == "/clientRoute.action":
            return 200, self.route
        if path == "/clientApi/checkVersion.action":
            return 200, json.dumps({"code": 200, "url": "", "info": "", "version": values.get("version", "")})
        if path == "/domainList.action":
            if values.get("token") != SERVER_LIST_TOKEN:
                return 403, "bad token"
            return 200, json.dumps(self.hosts)
        if path == "/token/getLoginToken.action":
            if not values.get("clientsid") or not values.get("clientPin"):
                return 200, "null"
            return 200, _encoded({"loginToken": "success", "token": "T-" + values["clientPin"]})
        if path == "/client_advice/clientAdvice.action":
            if values.get("token") != FEEDBACK_TOKEN:
                return 403, "bad token"
            json.loads(values.get("adviceClient", ""))
            return 200, _encoded({"info": "感谢您的反馈！"})
        if path == "/plugins/list.action":
            plugins = [
                {"categoryName": "工具", "categoryId": 1,
                 "plugins": {"serialNo": "p1", "name": "订单助手", "version": "1.0", "url": "http://p1/",
                             "type": "web", "def": 1}},
                {"categoryName": "工具", "categoryId": 1,
                 "plugins": {"serialNo": "p2", "name": "withdrawn", "version": "-1"}},
            ]
            return 200, json.dumps(plugins, ensure_ascii=False)
        if path == "/storeAccount/imAdd.action":
            return 200, urllib.parse.quote("已授权" + values.get("newPin", ""), safe="")
        if path == "/storeAccount/cancleAuthorize.action":
            return 200, urllib.parse.quote("已取消" + values.get("newPin", ""), safe="")
        if path == "/tracker/addTrackerInfo.action":
            if values.get("token") != TRACKER_TOKEN:
                return 403, "bad token"
            json.loads(values.get("trakcerInfo", ""))
            return 200, "ok"
        return 404, "no such endpoint"

    do_GET = do_POST = _serve

    def handle(self):
        # A client that gave up (time-out tests) is no error of the service.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass


def main(argv):
    p = common.parser("chat service HTTP endpoints")
    p.add_argument("--route", default="")
    p.add_argument("--hosts", default="", help="server list, joined by |")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.route = args.route or "%s:6180" % args.addr
    Handler.hosts = [h for h in args.hosts.split("|") if h]
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
