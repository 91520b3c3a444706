"""Object-storage role: signed uploads, public links and downloads.

Requests, as the storage SDK speaks them (the endpoint may carry a path of its
own in front of the service word):
  PUT <prefix>/platform/<bucket>/<name>             upload, body = the object
  PUT <prefix>/outLinkServicePoint/<bucket>/<name>  public link of an object
  GET <prefix>/outLinkServicePoint/<bucket>/<name>  download (not signed)
PUTs carry "Token: kwellan <access key>:<signature>", the signature being
Base64(HMAC-SHA1(secret key, "PUT\\n\\n" + content type + "\\nnull\\n" + path))
over the raw request path. Refusals answer 403 (404 for a missing object) with
a bare service error code as the body: 111 bad signature, 106 object exists,
107 no such object.

Test control (unsigned, never part of the service):
  POST /_control {"op": "reset"}          forget objects, rules and the log
  POST /_control {"op": "put", "key": "bucket/name", "file": PATH | "base64": B}
                                          stores an object as if it had been
                                          uploaded (a picture a customer sent)
  POST /_control {"op": "rule", "kind": "upload"|"link"|"download"|"any",
                  "action": ..., "times": n, "skip": m, ...}
     applies to the n requests of that kind (default 1, -1 for every one)
     after letting m of them (default 0) pass untouched
     action "status": answer "status" with "body" (the request body is read
                      first unless "after_bytes" cuts it short), with the
                      status line's "protocol" when given ("HTTP/1.0")
     action "drop":   close without an answer after reading "after_bytes"
                      bytes of the request body (all of it when absent), or
                      for a download after sending "after_bytes" body bytes
     action "stall":  wait "seconds" before answering
     action "pieces": send the answer body in "count" pieces, "delay" seconds
                      apart (a link body, or a download body)
     "no_length": true on a download rule: the body goes without a
                      Content-Length, ended by closing the connection
  GET /_log      the requests seen, as JSON lines
  GET /_objects  the stored objects' keys (bucket/name), one a line
"""
import base64
import hashlib
import hmac
import http.server
import json
import os
import shutil
import signal
import socketserver
import sys
import tempfile
import threading
import time

from . import common

SERVICE_UPLOAD = "platform"
SERVICE_LINK = "outLinkServicePoint"


class Store:
    def __init__(self, root, keys):
        self.root = root
        self.keys = keys
        self.lock = threading.Lock()
        self.objects = {}
        self.rules = []
        self.log = []

    def file_for(self, key):
        return os.path.join(self.root, hashlib.sha1(key.encode("utf-8", "surrogateescape")).hexdigest())

    def take_rule(self, kind):
        with self.lock:
            for rule in self.rules:
                if rule.get("kind", "any") in (kind, "any") and rule.get("times", 1) != 0:
                    if rule.get("skip", 0) > 0:
                        rule["skip"] -= 1
                        return None
                    if rule.get("times", 1) > 0:
                        rule["times"] = rule.get("times", 1) - 1
                    return dict(rule)
        return None

    def put(self, key, source):
        if "file" in source:
            with open(source["file"], "rb") as f:
                data = f.read()
        else:
            data = base64.b64decode(source.get("base64", ""))
        path = self.file_for(key)
        with open(path, "wb") as sink:
            sink.write(data)
        with self.lock:
            self.objects[key] = path

    def reset(self):
        with self.lock:
            for path in self.objects.values():
                try:
                    os.unlink(path)
                except OSError:
                    pass
            self.objects.clear()
            self.rules.clear()
            self.log.clear()


def split_service_path(raw_path):
    """Returns (service word, bucket, name) of a request path, or None."""
    path = raw_path.split("?", 1)[0]
    segments = path.split("/")
    for i, segment in enumerate(segments):
        if segment in (SERVICE_UPLOAD, SERVICE_LINK) and i + 2 < len(segments):
            bucket, name = segments[i + 1], "/".join(segments[i + 2:])
            if bucket and name and "/" not in name:
                return segment, bucket, name
    return None


def expected_signature(secret, content_type, raw_path):
    text = "PUT\n\n" + content_type + "\nnull\n" + raw_path
    digest = hmac.new(secret.encode("latin-1"), text.encode("latin-1"), hashlib.sha1).digest()
    return base64.b64encode(digest).decode("ascii")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    store = None
    # Headers and body go out as separate writes: with Nagle's algorithm on,
    # the body of a reply on a kept-alive connection waits for the client's
    # delayed acknowledgement (40 ms), whoever the client is.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    # -- plumbing -----------------------------------------------------------
    def body_length(self):
        try:
            return int(self.headers.get("Content-Length", "0"))
        except ValueError:
            return 0

    def read_body(self, sink=None, limit=None):
        """Reads the request body (Content-Length or chunked) into sink."""
        remaining = self.body_length()
        if limit is not None:
            remaining = min(remaining, limit)
        total = 0
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return total
                data = self.rfile.read(size)
                self.rfile.readline()
                total += len(data)
                if sink:
                    sink.write(data)
        while remaining > 0:
            data = self.rfile.read(min(remaining, 1 << 16))
            if not data:
                break
            remaining -= len(data)
            total += len(data)
            if sink:
                sink.write(data)
        return total

    def answer(self, status, body=b"", pieces=1, delay=0.0):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        if pieces > 1 and body:
            step = max(1, -(-len(body) // pieces))
            for start in range(0, len(body), step):
                time.sleep(delay)
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
        else:
            self.wfile.write(body)

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(2)
        except OSError:
            pass

    def record(self, kind, **fields):
        entry = {"method": self.command, "path": self.path, "kind": kind}
        entry.update(fields)
        with self.store.lock:
            self.store.log.append(entry)

    def check_token(self, content_type):
        token = self.headers.get("Token", "")
        if not token.startswith("kwellan "):
            return False
        access, _, signature = token[len("kwellan "):].partition(":")
        secret = self.store.keys.get(access)
        if secret is None:
            return False
        return hmac.compare_digest(signature, expected_signature(secret, content_type, self.path))

    def apply_rule(self, rule, read_first):
        """Runs a fault rule; returns True when the request is answered."""
        action = rule.get("action")
        if action == "stall":
            time.sleep(float(rule.get("seconds", 1)))
            return False
        if action == "status":
            if rule.get("protocol"):
                self.protocol_version = rule["protocol"]
            if read_first:
                self.read_body(limit=rule.get("after_bytes"))
            if rule.get("after_bytes") is not None:
                self.close_connection = True
            self.answer(int(rule.get("status", 500)), rule.get("body", "").encode("utf-8"))
            return True
        if action == "drop" and (read_first or rule.get("after_bytes") is None):
            if read_first:
                self.read_body(limit=rule.get("after_bytes"))
            self.drop()
            return True
        return False

    # -- verbs --------------------------------------------------------------
    def do_POST(self):
        if self.path != "/_control":
            self.read_body()
            return self.answer(404, b"107")
        raw = bytearray()

        class Sink:
            def write(self, data):
                raw.extend(data)
        self.read_body(Sink())
        command = json.loads(raw.decode("utf-8") or "{}")
        if command.get("op") == "reset":
            self.store.reset()
        elif command.get("op") == "put":
            self.store.put(command["key"], command)
        elif command.get("op") == "rule":
            command.pop("op")
            with self.store.lock:
                self.store.rules.append(command)
        self.answer(200, b"ok")

    def do_PUT(self):
        parts = split_service_path(self.path)
        if parts is None:
            self.record("bad")
            self.read_body()
            return self.answer(404, b"107")
        service, bucket, name = parts
        kind = "upload" if service == SERVICE_UPLOAD else "link"
        content_type = self.headers.get("Content-Type", "")
        signed = self.check_token(content_type)
        self.record(kind, bucket=bucket, name=name, content_type=content_type, signed=signed,
                    length=self.body_length())
        rule = self.store.take_rule(kind)
        if rule and self.apply_rule(rule, read_first=True):
            return
        if not signed:
            self.read_body()
            return self.answer(403, b"111")
        key = bucket + "/" + name
        if kind == "upload":
            return self.put_object(key)
        self.read_body()
        with self.store.lock:
            known = key in self.store.objects
        if not known:
            return self.answer(404, b"107")
        pieces = rule.get("count", 1) if rule and rule.get("action") == "pieces" else 1
        delay = float(rule.get("delay", 0.2)) if rule else 0.0
        self.answer(200, key.encode("utf-8", "surrogateescape"), pieces, delay)

    def put_object(self, key):
        with self.store.lock:
            exists = key in self.store.objects
        if exists:
            self.read_body()
            return self.answer(403, b"106")
        path = self.store.file_for(key)
        with open(path + ".part", "wb") as sink:
            received = self.read_body(sink)
        if received != self.body_length() and "chunked" not in self.headers.get("Transfer-Encoding", ""):
            os.unlink(path + ".part")
            self.close_connection = True
            return
        os.replace(path + ".part", path)
        with self.store.lock:
            self.store.objects[key] = path
        self.answer(200)

    def do_GET(self):
        if self.path == "/_log":
            with self.store.lock:
                body = "".join(json.dumps(entry) + "\n" for entry in self.store.log)
            return self.answer(200, body.encode("utf-8"))
        if self.path == "/_objects":
            with self.store.lock:
                body = "".join(key + "\n" for key in sorted(self.store.objects))
            return self.answer(200, body.encode("utf-8", "surrogateescape"))
        parts = split_service_path(self.path)
        self.record("download")
        rule = self.store.take_rule("download")
        if rule and self.apply_rule(rule, read_first=False):
            return
        path = None
        if parts is not None and parts[0] == SERVICE_LINK:
            with self.store.lock:
                path = self.store.objects.get(parts[1] + "/" + parts[2])
        if path is None:
            return self.answer(404, b"107")
        self.send_file(path, rule)

    def send_file(self, path, rule):
        size = os.path.getsize(path)
        self.send_response(200)
        if rule and rule.get("no_length"):
            self.close_connection = True
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        action = rule.get("action") if rule else None
        with open(path, "rb") as source:
            if action == "pieces":
                count = max(1, int(rule.get("count", 2)))
                step = max(1, -(-size // count))
                while True:
                    data = source.read(step)
                    if not data:
                        break
                    self.wfile.write(data)
                    self.wfile.flush()
                    time.sleep(float(rule.get("delay", 0.2)))
            elif action == "drop":
                limit = int(rule.get("after_bytes", 0))
                self.wfile.write(source.read(limit))
                self.wfile.flush()
                self.drop()
            else:
                self.wfile.flush()
                self.connection.sendfile(source)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that hang up (cancels, faults under test) are expected.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main(argv):
    p = common.parser("object-storage service")
    p.add_argument("--key", action="append", default=[],
                   help="access key and secret key as ACCESS:SECRET (repeatable)")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    keys = dict(item.split(":", 1) for item in args.key)
    root = tempfile.mkdtemp(prefix="storage-peer-")
    # Tests stop the peer with SIGTERM: the stored objects (hundreds of MB
    # in a benchmark) must not outlive it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Handler.store = Store(root, keys)
    server = Server((args.addr, args.port), Handler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
