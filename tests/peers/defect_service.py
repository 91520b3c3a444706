"""Defect service: saveErrorInforFromClient on "/services/defectService".

Every POST is checked as the crash reporter must send it and appended to the
--record file as one JSON line {"path", "headers", "arg0", "errors"}:
  - HTTP: Content-Type "text/xml; charset=utf-8", SOAPAction "" (two quote
    characters), a Content-Length that matches the body;
  - SOAP 1.1 document/literal: the UTF-8 XML declaration, an Envelope that
    declares exactly SOAP-ENV, SOAP-ENC, xsi, xsd (2001) and ns2 (the
    --namespace URI) in that order, no Header, a Body holding one
    "ns2:saveErrorInforFromClient" with one child "arg0" (no prefix, no
    attributes) and nothing deeper;
  - arg0: one JSON line ending in a newline, an object of exactly the keys
    developMessage, errorMessage, fileLink, pin, sid, written in that order,
    both messages "vantrel crash a error!".
The --control file, read at every request, picks the answer: "ok" (or no
file) answers with a "return", "fault" a SOAP fault with status 500, "stall"
reads the request and answers nothing until the client leaves (60 s at most).
"""
import json
import threading
import xml.parsers.expat
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import common, soap_service

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>'
REPORT_KEYS = ["developMessage", "errorMessage", "fileLink", "pin", "sid"]
CRASH_MESSAGE = "vantrel crash a error!"
OPERATION = "ns2:saveErrorInforFromClient"


def declared_table(namespace):
    return [("SOAP-ENV", SOAP_ENV),
            ("SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/"),
            ("xsi", "http://www.w3.org/2001/XMLSchema-instance"),
            ("xsd", "http://www.w3.org/2001/XMLSchema"),
            ("ns2", namespace)]


class Element:
    def __init__(self, name, attributes):
        self.name = name
        self.attributes = attributes
        self.children = []
        self.text = []


def read_tree(body, errors):
    """The document as a tree of Elements, or None when it is no XML."""
    root = []
    stack = []

    def start(name, attrs):
        element = Element(name, list(zip(attrs[0::2], attrs[1::2])))
        (stack[-1].children if stack else root).append(element)
        stack.append(element)

    def end(_name):
        stack.pop()

    def text(data):
        if stack:
            stack[-1].text.append(data)

    parser = xml.parsers.expat.ParserCreate("UTF-8")
    parser.ordered_attributes = True
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    try:
        parser.Parse(body, True)
    except xml.parsers.expat.ExpatError as e:
        errors.append("not XML: %s" % e)
        return None
    return root[0]


def check_envelope(body, namespace, errors):
    """Returns the arg0 text, or None."""
    if not body.startswith(DECLARATION):
        errors.append("no UTF-8 XML declaration")
    envelope = read_tree(body, errors)
    if envelope is None:
        return None
    if envelope.name != "SOAP-ENV:Envelope":
        errors.append("root is " + envelope.name)
    declared = [(k[len("xmlns:"):], v) for k, v in envelope.attributes if k.startswith("xmlns:")]
    if declared != declared_table(namespace):
        errors.append("namespaces declared: %r" % declared)
    names = [child.name for child in envelope.children]
    if names != ["SOAP-ENV:Body"]:
        errors.append("Envelope holds %r" % names)
        return None
    requests = envelope.children[0].children
    if [r.name for r in requests] != [OPERATION]:
        errors.append("Body holds %r" % [r.name for r in requests])
        return None
    request = requests[0]
    if request.attributes and any(not k.startswith("xmlns") for k, _ in request.attributes):
        errors.append("attributes on the request: %r" % request.attributes)
    if [c.name for c in request.children] != ["arg0"]:
        errors.append("request holds %r" % [c.name for c in request.children])
        return None
    arg0 = request.children[0]
    if arg0.attributes:
        errors.append("attributes on arg0: %r" % arg0.attributes)
    if arg0.children:
        errors.append("elements inside arg0")
    return "".join(arg0.text)


def check_report(arg0, errors):
    if not arg0.endswith("\n") or "\n" in arg0[:-1]:
        errors.append("arg0 is not one line ending with a newline")
    try:
        pairs = json.loads(arg0, object_pairs_hook=lambda items: items)
    except ValueError:
        errors.append("arg0 is no JSON")
        return
    if not isinstance(pairs, list) or [k for k, _ in pairs] != REPORT_KEYS:
        errors.append("report keys %r" % ([k for k, _ in pairs] if isinstance(pairs, list) else pairs))
        return
    report = dict(pairs)
    for key in ("developMessage", "errorMessage"):
        if report[key] != CRASH_MESSAGE:
            errors.append("%s is %r" % (key, report[key]))
    if not all(isinstance(v, str) for v in report.values()):
        errors.append("report values are not all texts")
    if not report["fileLink"]:
        errors.append("empty fileLink")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_path = None
    control_path = None
    namespace = None
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def mode(self):
        try:
            with open(self.control_path, encoding="utf-8") as f:
                return f.read().strip() or "ok"
        except (OSError, TypeError):
            return "ok"

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    # Reads nothing more and answers nothing until the client leaves.
    stall = soap_service.Handler._stall

    def do_POST(self):
        errors = []
        length = self.headers.get("Content-Length")
        body = self.rfile.read(int(length)) if length is not None else b""
        if length is None:
            errors.append("no Content-Length")
        elif len(body) != int(length):
            errors.append("body shorter than Content-Length")
        if self.path != "/services/defectService":
            errors.append("posted to " + self.path)
        for name, value in (("Content-Type", "text/xml; charset=utf-8"), ("SOAPAction", '""')):
            if self.headers.get(name) != value:
                errors.append("%s is %r" % (name, self.headers.get(name)))
        arg0 = check_envelope(body, self.namespace, errors)
        if arg0 is not None:
            check_report(arg0, errors)
        with self.lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items()), "arg0": arg0,
                                "errors": errors}, ensure_ascii=False) + "\n")
        mode = self.mode()
        if mode == "stall":
            return self.stall()
        if mode == "fault" or errors:
            fault = ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s">'
                     "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                     "<faultstring>refused</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
                     "</SOAP-ENV:Envelope>" % SOAP_ENV)
            return self.send(500, fault.encode("utf-8"))
        answer = ('<?xml version="1.0" encoding="UTF-8"?><soap:Envelope xmlns:soap="%s" xmlns:ns2="%s">'
                  "<soap:Body><ns2:saveErrorInforFromClientResponse><return>ok</return>"
                  "</ns2:saveErrorInforFromClientResponse></soap:Body></soap:Envelope>"
                  % (SOAP_ENV, self.namespace))
        self.send(200, answer.encode("utf-8"))


def main(argv):
    p = common.parser("defect service of the crash reporter")
    p.add_argument("--record", required=True)
    p.add_argument("--control")
    p.add_argument("--namespace", default="http://impl.support.kwellan.com/")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    Handler.record_path = args.record
    Handler.control_path = args.control
    Handler.namespace = args.namespace
    server = ThreadingHTTPServer((args.addr, args.port), Handler)
    server.daemon_threads = True
    server.serve_forever()
