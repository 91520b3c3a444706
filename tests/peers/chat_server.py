"""The chat server's socket side: plain and TLS listeners, one line per message.

Each connection's first line is the client's verification: the group "auth"
envelope ("#" + JSON) after a login, the server-family "reconnect" envelope
after a lost connection. The server records it and answers with one line
("#" + an "auth_result" envelope, or a "reconnect" answer), unless told to
stay silent. Later lines from the client are recorded too.

A control listener (--control-port, plain) takes one JSON command per line
and answers one JSON line:
  {"cmd": "state"}                       verification lines, later lines, connection count
  {"cmd": "push", "data": T, "cuts": [n, ...]}
                                         sends T (UTF-8) to the newest connection, split
                                         at the given byte offsets with a pause between parts
  {"cmd": "bulk", "count": N}            sends N server-family lines of realistic sizes
                                         as fast as the connection takes them
  {"cmd": "drop"}                        closes the newest connection
  {"cmd": "silent", "on": true|false}    stop or resume answering verifications
"""
import json
import socket
import ssl
import threading
import time
import uuid

from . import common

_lock = threading.Lock()
_state = {"verifications": [], "lines": [], "connections": 0, "silent": False}
_clients = []


def _answer_for(line):
    if line.startswith("#"):
        try:
            request = json.loads(line[1:])
        except ValueError:
            return None
        body = {"datatime": time.strftime("%Y-%m-%d %H:%M:%S"), "waiterType": "waiter", "waiterLevel": "master"}
        answer = {"id": request.get("id", ""), "aid": uuid.uuid4().hex, "from": request.get("to", ""),
                  "to": request.get("from", ""), "type": "auth_result", "body": body}
        return "#" + json.dumps(answer, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n"
    try:
        request = json.loads(line)
    except ValueError:
        return None
    answer = {"msg_id": "", "type": request.get("type", ""), "from": "server", "to": request.get("from", ""),
              "sid": request.get("sid", ""), "datetime": time.strftime("%Y-%m-%d %H:%M:%S"),
              "data": {"code": 0}}
    return json.dumps(answer, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n"


def _serve_client(conn):
    with _lock:
        _state["connections"] += 1
        _clients.append(conn)
    pending = b""
    first = True
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode("utf-8", "replace")
                with _lock:
                    (_state["verifications"] if first else _state["lines"]).append(line)
                    silent = _state["silent"]
                if first and not silent:
                    answer = _answer_for(line)
                    if answer:
                        with _lock:
                            conn.sendall(answer.encode("utf-8"))
                first = False
    except (OSError, ssl.SSLError):
        pass
    finally:
        with _lock:
            if conn in _clients:
                _clients.remove(conn)
        try:
            conn.close()
        except OSError:
            pass


def _accept_loop(listener, context):
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if context is not None:
            try:
                conn.settimeout(10)
                conn = context.wrap_socket(conn, server_side=True)
                conn.settimeout(None)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=_serve_client, args=(conn,), daemon=True).start()


def _bulk_block():
    # Server-family pushes of the sizes the client sees most: presence
    # changes, receipts, customer messages with a short and a long body.
    lines = []
    for i, text in enumerate(["ok", "您好，请问这件商品还有货吗？" * 2, "x" * 600, "订单已发货" * 40]):
        envelope = {"msg_id": uuid.uuid4().hex, "type": "send_web_msg", "from": "customer%03d" % i,
                    "to": "waiter001", "sid": "S" * 32, "datetime": "2026-12-17 04:00:00",
                    "data": {"content": text, "color": "0,0,0", "font": "1", "size": "10"}}
        lines.append(json.dumps(envelope, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n")
    return [line.encode("utf-8") for line in lines]


def _newest():
    with _lock:
        return _clients[-1] if _clients else None


def _command(request):
    cmd = request.get("cmd")
    if cmd == "state":
        with _lock:
            return {"verifications": list(_state["verifications"]), "lines": list(_state["lines"]),
                    "connections": _state["connections"]}
    if cmd == "silent":
        with _lock:
            _state["silent"] = bool(request.get("on", True))
        return {"ok": True}
    conn = _newest()
    if conn is None:
        return {"ok": False, "error": "no connection"}
    if cmd == "push":
        data = request.get("data", "").encode("utf-8")
        start = 0
        for cut in list(request.get("cuts", [])) + [len(data)]:
            if cut > start:
                with _lock:
                    conn.sendall(data[start:cut])
                time.sleep(float(request.get("pause", 0.002)))
                start = cut
        return {"ok": True, "bytes": len(data)}
    if cmd == "bulk":
        block = _bulk_block()
        count = int(request.get("count", 0))
        batch = b"".join(block) * 64
        sent = 0
        total = 0
        while sent + 64 * len(block) <= count:
            conn.sendall(batch)
            sent += 64 * len(block)
            total += len(batch)
        while sent < count:
            conn.sendall(block[sent % len(block)])
            total += len(block[sent % len(block)])
            sent += 1
        return {"ok": True, "lines": sent, "bytes": total}
    if cmd == "drop":
        with _lock:
            if conn in _clients:
                _clients.remove(conn)
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()
        return {"ok": True}
    return {"ok": False, "error": "unknown command"}


def _serve_control(conn):
    try:
        with conn, conn.makefile("rwb") as stream:
            for raw in stream:
                try:
                    answer = _command(json.loads(raw.decode("utf-8")))
                except (ValueError, OSError) as error:
                    answer = {"ok": False, "error": str(error)}
                stream.write((json.dumps(answer, ensure_ascii=False) + "\n").encode("utf-8"))
                stream.flush()
    except OSError:
        pass  # the test closed its end first


def _listen(addr, port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((addr, port))
    listener.listen(64)
    return listener


def main(argv):
    p = common.parser(__doc__)
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--cert", default="")
    p.add_argument("--key", default="")
    p.add_argument("--control-port", type=int, required=True)
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)

    control = _listen(args.addr, args.control_port)
    threading.Thread(target=lambda: [threading.Thread(target=_serve_control, args=(c,), daemon=True).start()
                                     for c, _ in iter(control.accept, None)], daemon=True).start()
    if args.tls_port:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        tls = _listen(args.addr, args.tls_port)
        threading.Thread(target=_accept_loop, args=(tls, context), daemon=True).start()
    # The plain listener last: the test waits for its port.
    plain = _listen(args.addr, args.port)
    _accept_loop(plain, None)
