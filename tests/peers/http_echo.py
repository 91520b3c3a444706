"""A plain HTTP server that records every request and answers by path.

Each request is appended to the --record file as one block: the request
line, the headers in order as "Name: value", "body <length> <sha256>" and
an empty line. Paths:
  /status/<code>    answers <code> with the body "status <code>"
  /slow/<seconds>   waits, then answers 200 "slow"
  /nul              answers 200 with a body holding a zero byte
  /empty            answers 200 with an empty body
  /redirect         answers 302 to /landed
  /short            announces 100 bytes, sends 10 and closes
  /big/<n>          answers n bytes of a repeating pattern
anything else       answers 200 "ok:" + method + " " + path
"""
import hashlib
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common

_record_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_path = None

    def log_message(self, *args):
        pass

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        digest = hashlib.sha256()
        left = length
        while left > 0:
            chunk = self.rfile.read(min(left, 65536))
            if not chunk:
                break
            digest.update(chunk)
            left -= len(chunk)
        return length - left, digest.hexdigest()

    def _record(self, size, digest):
        lines = [self.requestline]
        lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
        lines.append("body %d %s" % (size, digest))
        with _record_lock, open(self.record_path, "a") as f:
            f.write("\n".join(lines) + "\n\n")

    def _answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def _serve(self):
        size, digest = self._read_body()
        self._record(size, digest)
        path = self.path.split("?")[0]
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self._answer(code, ("status %d" % code).encode())
        elif path.startswith("/slow/"):
            time.sleep(float(path[len("/slow/"):]))
            self._answer(200, b"slow")
        elif path == "/nul":
            self._answer(200, b"before\0after")
        elif path == "/empty":
            self._answer(200, b"")
        elif path == "/redirect":
            self._answer(302, b"moved", [("Location", "/landed")])
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.close_connection = True
        elif path.startswith("/big/"):
            n = int(path[len("/big/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.send_header("Connection", "close")
            self.end_headers()
            block = bytes(range(256)) * 256
            while n > 0:
                part = block[: min(n, len(block))]
                self.wfile.write(part)
                n -= len(part)
            self.close_connection = True
        else:
            self._answer(200, ("ok:%s %s" % (self.command, self.path)).encode())

    do_GET = do_POST = do_PUT = do_DELETE = _serve


def main(argv):
    p = common.parser("recording HTTP server")
    p.add_argument("--record", required=True)
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.record_path = args.record
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
