"""Installer downloads for the updater: files of --root over plain HTTP.

The first path segment picks how a file is served; the rest names it below
--root ("GET /plain/setup.exe" serves <root>/setup.exe):
  plain     200 with Content-Length, the whole file
  nolength  200 without Content-Length, the whole file, then the connection
            closes
  short     200 with the file's Content-Length, half the file, then the
            connection closes
  stall     200 with Content-Length and the first 1024 bytes, then nothing
            until the client leaves (60 s at most)
A name ending in ".manifest" or ".manifest.sig" (written by signer.py) is
always served plain. Anything missing answers 404
with a short HTML page. Every request is appended to --record as a JSON line
{"path", "headers"}.
"""
import json
import os
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common, soap_service

MODES = ("plain", "nolength", "short", "stall")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = None
    record_path = None
    lock = threading.Lock()
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def record(self):
        if not self.record_path:
            return
        with self.lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")

    def not_found(self):
        body = b"<html><body>404 Not Found</body></html>"
        self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # Sends nothing more until the client leaves.
    wait_for_leave = soap_service.Handler._stall

    def do_GET(self):
        self.record()
        mode, _, name = self.path.lstrip("/").partition("/")
        path = os.path.realpath(os.path.join(self.root, name))
        if mode not in MODES or not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            return self.not_found()
        if name.endswith((".manifest", ".manifest.sig")):
            mode = "plain"
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode != "nolength":
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()
        with open(path, "rb") as source:
            if mode in ("plain", "nolength"):
                self.connection.sendfile(source)
            elif mode == "short":
                self.wfile.write(source.read(size // 2))
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.wfile.write(source.read(1024))
                self.wfile.flush()
                self.wait_for_leave()


def main(argv):
    p = common.parser("installer downloads for the updater")
    p.add_argument("--root", required=True)
    p.add_argument("--record")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.root = os.path.realpath(args.root)
    Handler.record_path = args.record
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
