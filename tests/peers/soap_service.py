"""The chat servers' SOAP services: login, logout, locate and finishSync.

Every POST is checked as the client must send it (SOAP 1.1 document/literal:
headers, XML declaration, the namespace table declared on the Envelope in
order, no header, no encodingStyle, no xsi:type, one request element with one
unqualified "arg0") and appended to the --record file as one JSON line:
  {"operation", "path", "proxied", "headers": {name: value}, "arg0",
   "errors": [text, ...]}
A request line with an absolute URI is taken as sent to a proxy ("proxied").

The --control file, read at every request, chooses the answer; its first line
is the mode, the rest its text:
  ok        (also when the file is missing or empty) a "setting_reply_update"
            envelope gets {"data": "{\"message\":\"保存成功\",\"resultCode\":0}",
            ...}; any other arg0 comes back as it is
  answer    "return" holds the rest of the file as it stands
  noreturn  the response element without "return"
  soap12    the "ok" answer in a SOAP 1.2 envelope
  fault     a SOAP 1.1 Server fault with HTTP status 500
  garbage   HTTP 200 with a body that is no XML
  stall     reads the request and answers nothing (until the client leaves,
            60 s at most)
"""
import json
import re
import select
import socket
import threading
import time
import xml.parsers.expat
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

from . import common

SOAP11_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
SOAP12_ENV = "http://www.w3.org/2003/05/soap-envelope"
NS_LOGIN = "http://passport.im.kwellan.com/"
NS_IMPL = "http://impl.service.im.kwellan.com/"
NS_SYNC = "http://network.im.kwellan.com/"

# The table the client declares on every Envelope, in order.
NAMESPACES = [
    ("SOAP-ENV", SOAP11_ENV),
    ("SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/"),
    ("xsi", "http://www.w3.org/2001/XMLSchema-instance"),
    ("xsd", "http://www.w3.org/2001/XMLSchema"),
    ("ns1", NS_LOGIN),
    ("ns3", NS_IMPL),
    ("ns2", NS_SYNC),
    ("SupportReport1", "http://impl.support.kwellan.com/"),
    ("SupportReport2", "http://support.kwellan.com/"),
]
# The generated proxy's own table holds the first seven.
PROXY_TABLE = 7

OPERATIONS = {
    "ns2:finishSync": ("finishSync", "/services/profileSyncService", "ns2", NS_SYNC),
    "ns1:login": ("login", "/services/ImLoginService", "ns1", NS_LOGIN),
    "ns1:logout": ("logout", "/services/ImLogoutService", "ns1", NS_LOGIN),
    "ns1:locate": ("locate", "/services/ImLocationService", "ns1", NS_LOGIN),
}

USER_AGENT = "Mozilla/4.0 (compatible; MSIE 6.0; MS Web Services Client Protocol 2.0.50727.5466)"
SYNC_OK = json.dumps({"message": "保存成功", "resultCode": 0}, ensure_ascii=False)

_record_lock = threading.Lock()


def parse_envelope(body, errors):
    """Returns (request element name, arg0 text or None)."""
    if not body.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'):
        errors.append("no UTF-8 XML declaration")
    stack = []
    found = {"element": None, "arg0": None, "body_children": 0, "request_children": 0}
    text = []

    def start(name, attrs):
        pairs = list(zip(attrs[0::2], attrs[1::2]))
        for key, _ in pairs:
            if key.endswith("encodingStyle"):
                errors.append("encodingStyle on " + name)
            if key == "xsi:type":
                errors.append("xsi:type on " + name)
        depth = len(stack)
        if depth == 0:
            if name != "SOAP-ENV:Envelope":
                errors.append("root is " + name)
            declared = [(k[len("xmlns:"):], v) for k, v in pairs if k.startswith("xmlns:")]
            if declared != NAMESPACES and declared != NAMESPACES[:PROXY_TABLE]:
                errors.append("namespaces declared: %r" % declared)
        elif depth == 1:
            if name == "SOAP-ENV:Header":
                errors.append("a header was written")
            elif name != "SOAP-ENV:Body":
                errors.append("unexpected %s in Envelope" % name)
        elif depth == 2 and stack[-1] == "SOAP-ENV:Body":
            found["body_children"] += 1
            found["element"] = name
        elif depth == 3 and stack[1] == "SOAP-ENV:Body":
            found["request_children"] += 1
            if name != "arg0":
                errors.append("request child " + name)
            text.clear()
        elif depth > 3:
            errors.append("nested element " + name)
        stack.append(name)

    def end(name):
        stack.pop()
        if name == "arg0" and len(stack) == 3:
            found["arg0"] = "".join(text)

    parser = xml.parsers.expat.ParserCreate("UTF-8")
    parser.ordered_attributes = True
    parser.buffer_text = True
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text.append
    try:
        parser.Parse(body, True)
    except xml.parsers.expat.ExpatError as e:
        errors.append("not XML: %s" % e)
        return None, None
    if found["body_children"] != 1:
        errors.append("Body holds %d elements" % found["body_children"])
    if found["request_children"] != 1:
        errors.append("request holds %d elements" % found["request_children"])
    return found["element"], found["arg0"]


def check_arg0(arg0, errors):
    if arg0 is None:
        errors.append("no arg0")
        return None
    if not arg0.endswith("\n") or "\n" in arg0[:-1]:
        errors.append("arg0 is not one line ending with a newline")
    try:
        envelope = json.loads(arg0)
    except ValueError:
        return None
    if not isinstance(envelope, dict) or envelope.get("type") != "setting_reply_update":
        return None
    if envelope.get("to") != "server" or not envelope.get("from") or not envelope.get("sid"):
        errors.append("envelope addresses: %r" % {k: envelope.get(k) for k in ("from", "to", "sid")})
    if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", str(envelope.get("datetime"))):
        errors.append("envelope datetime %r" % envelope.get("datetime"))
    data = envelope.get("data")
    if not isinstance(data, dict) or "pin" not in data:
        errors.append("envelope data %r" % data)
    return envelope


def response_xml(envelope_ns, prefix, uri, element, inner):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<soap:Envelope xmlns:soap="%s" xmlns:%s="%s"><soap:Body>'
            '<%s:%sResponse>%s</%s:%sResponse></soap:Body></soap:Envelope>'
            % (envelope_ns, prefix, uri, prefix, element, inner, prefix, element)).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_path = None
    control_path = None

    def log_message(self, *args):
        pass

    def _mode(self):
        try:
            with open(self.control_path, encoding="utf-8") as f:
                content = f.read()
        except (OSError, TypeError):
            return "ok", ""
        mode, _, rest = content.partition("\n")
        return (mode.strip() or "ok"), rest

    def _send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def _stall(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        break
                except OSError:
                    break
        self.close_connection = True

    def do_POST(self):
        errors = []
        path = self.path
        proxied = path.startswith("http://")
        if proxied:
            path = "/" + path[len("http://"):].partition("/")[2]
        length = self.headers.get("Content-Length")
        if length is None:
            errors.append("no Content-Length")
            body = b""
        else:
            body = self.rfile.read(int(length))
            if len(body) != int(length):
                errors.append("body shorter than Content-Length")
        expected = {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '""', "User-Agent": USER_AGENT}
        for name, value in expected.items():
            if self.headers.get(name) != value:
                errors.append("%s is %r" % (name, self.headers.get(name)))
        element, arg0 = parse_envelope(body, errors)
        operation = OPERATIONS.get(element)
        if operation is None:
            errors.append("unknown request element %r" % element)
        elif path != operation[1]:
            errors.append("%s posted to %s" % (element, path))
        envelope = check_arg0(arg0, errors) if element == "ns2:finishSync" else None
        with _record_lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"operation": operation[0] if operation else None, "path": path,
                                "proxied": proxied, "headers": dict(self.headers.items()),
                                "arg0": arg0, "errors": errors}, ensure_ascii=False) + "\n")
        self._answer(operation, arg0, envelope, errors)

    def _answer(self, operation, arg0, envelope, errors):
        mode, text = self._mode()
        if mode == "stall":
            return self._stall()
        if mode == "garbage":
            return self._send(200, "text/xml; charset=utf-8", b"this is <not> XML & never was")
        if mode == "fault" or operation is None or errors:
            reason = "; ".join(errors) or "sync refused"
            fault = ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s">'
                     "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                     "<faultstring>%s</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>"
                     % (SOAP11_ENV, escape(reason)))
            return self._send(500, "text/xml; charset=utf-8", fault.encode("utf-8"))
        name, _, prefix, uri = operation
        if name == "logout":
            value = "true"
        elif mode == "answer":
            value = text
        elif envelope is not None:
            value = json.dumps({"data": SYNC_OK, "type": "setting_reply_update"}, ensure_ascii=False)
        else:
            value = arg0 or ""
        inner = "" if mode == "noreturn" else "<return>%s</return>" % escape(value)
        if mode == "soap12":
            return self._send(200, "application/soap+xml; charset=utf-8",
                              response_xml(SOAP12_ENV, prefix, uri, name, inner))
        self._send(200, "text/xml; charset=utf-8", response_xml(SOAP11_ENV, prefix, uri, name, inner))


def main(argv):
    p = common.parser("SOAP services of the chat servers")
    p.add_argument("--record", required=True)
    p.add_argument("--control")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.record_path = args.record
    Handler.control_path = args.control
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
