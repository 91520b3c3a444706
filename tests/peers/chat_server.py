"""The chat server's socket side: plain and TLS listeners, one line per message.

Each connection's first line is the client's verification: the group "auth"
envelope ("#" + JSON) after a login, the server-family "reconnect" envelope
after a lost connection. The server records it and answers with one line
("#" + an "auth_result" or "failure" envelope, or a "reconnect" answer),
unless told to stay silent. Later lines from the client are recorded too.

The session ("--account PIN:PASSWORD", repeatable): with accounts configured,
"auth" must carry as token the password encrypted as the client does it
(AES-192-CBC, PKCS#7, upper-case hex; key and IV as --password-key and
--password-iv, computed with the openssl command); an unknown account is
answered with failure 101, a wrong token with failure 102. Without accounts
every token is accepted. After "auth_result" the connection must send
"login_new" (from the account, "sid" the issued "aid", data pin/sid/version/
state); "client_heartbeat" is answered with an echo so the link stays busy;
"confirm_msg" acknowledgements are counted per pushed "msg_id"; a "reconnect"
must carry an issued session id. Whatever breaks these rules is listed under
"checks". The network check's probe (a "reconnect" from
"client_net_check_pin") is answered but never becomes the session.

Requests answered, each with an envelope of the request's own type (a request
of another session is a check instead): the black list ("all_black_list",
"black_list") with the shop's black list; additions and removals
("push_into_blacklist", "remove_from_blacklist") change it and are answered
with the customer concerned; the queue ("get_queuing_num") with the customers
queuing per shop group; the active session of a customer
("active_session_list", data {"pin", "cid"}, either naming the customer by
account or by session id) with whether that customer's session is still
open, keyed by the session id (unknown: closed, keyed by "pin"); the search
("search", data the text) with the colleagues of the directory whose name,
nickname or account holds the text, regardless of case, then the other
logged-in accounts that hold it, as {"code": 0, "waiters": [...],
"staffs": [...], "venders": []}; the personal card of a colleague
("iq_personal_info", data {"cid", "pin", "waiterType"}) with the card the
"cards" command gave for that pin, unanswered for a pin without one.

Colleague messages ("send_sts_msg", no session id) are relayed to every
logged-in connection of the addressee ("to"), with the sending connection's
account as "FromUserName" and, when the client left it empty, the server's
time as "SendDataTime"; a message claiming another sender is a check.

Teams (the group family, after "auth"): "iq_group_get" is answered with the
teams the account belongs to, "iq_group_roster_get" with the team's members,
and a team message ("message_chat", addressed to the team) goes to every
logged-in member's connection, the sender's included, with the server's
"mid" and time; a request about a team the account is not in is a check.

A control listener (--control-port, plain) takes one JSON command per line
and answers one JSON line:
  {"cmd": "state", "lines": B}           verification lines, later lines (unless B is false),
                                         connection count,
                                         open connections (probes aside), checks,
                                         confirmations per id, lines per type, issued sessions,
                                         customers (pin: session id, online),
                                         relayed messages (type, from, to, text, delivered)
  {"cmd": "reset"}                       forgets recorded lines, checks and confirmations
  {"cmd": "team", "gid": G, "name": N, "members": [P, ...], "owner": O}
                                         holds team G with these members (owner: the first
                                         member unless given)
  {"cmd": "push", "data": T, "cuts": [n, ...]}
                                         sends T (UTF-8) to the newest connection, split
                                         at the given byte offsets with a pause between parts
  {"cmd": "bulk", "count": N}            sends N server-family lines of realistic sizes
                                         as fast as the connection takes them
  {"cmd": "customer", "msg_id": I, "text": T, "from": F, "chatinfo": {...}, "count": N, "rate": R,
   "data_string": S, "zero_line": true, "leave": true, "shake": true,
   "transfer_in": {"colleague": C, "nickname": K, "reason": R}, "transfer_done": true, "refer": X,
   "pictures": [U, ...]}
                                         pushes customer messages ("send_web_msg"), "{n}" in
                                         the text becoming the message's number; every customer
                                         keeps one session id ("sid") for the whole run; "msg_id"
                                         null leaves the id out, absent makes one per message;
                                         count/rate send N messages at R per second, with ids
                                         "<msg_id>-<n>" (the answer comes when all are sent);
                                         "data_string" sends the string S as "data" in place
                                         of the data object; "zero_line" sends a line that
                                         holds a zero byte in the same write, just before
                                         each message; "leave" sends left messages ("leave_msg")
                                         and counts the customer offline, while an ordinary
                                         message counts it online; "shake" sends the shake
                                         action in place of a text; "transfer_in" tells that
                                         colleague C handed the customer over for reason R,
                                         "transfer_done" that the waiter's own transfer of the
                                         customer succeeded; "refer" gives the messages the
                                         referral count X ("referNum"); "pictures" appends to the
                                         text one picture per address U, as the web chat links
                                         pictures on the object storage (the storage role's
                                         "put" makes them)
  {"cmd": "transfer_history", "from": F, "lines": [{"sender": S, "content": T, "created": D,
   "wid": W}, ...]}                      sends what was said in customer F's session before it
                                         was transferred ("transfer_old_msg"); the sender is F
                                         unless given, the time now
  {"cmd": "black_list", "pins": [P, ...], "count": N, "push": true}
                                         the shop's black list becomes the pins P and N more
                                         ("black000", ...); "push" also sends it to the newest
                                         connection ("all_black_list")
  {"cmd": "queue", "groups": [{"groupId": G, "queuingNum": N, "waiter": W}, ...]}
                                         the customers queuing per shop group, as the answer
                                         to "get_queuing_num" gives them (none at first)
  {"cmd": "flood", "count": N, "customers": M, "prefix": P, "pictures_every": K, ...}
                                         N customer messages from M customers ("P00", "P01",
                                         ... in turn), ids "P-0" ... "P-<N-1>", written at once
                                         as fast as the connection takes them; every other
                                         member as for "customer", "pictures" only on every
                                         K-th message when K is given; answers the bytes sent
                                         and the seconds the writing took
  {"cmd": "confirmed", "prefix": P}      of the pushed messages whose ids begin with "P-": how
                                         many were sent and confirmed, the ids not confirmed
                                         ("missing") and those confirmed more than once
                                         ("repeated")
  {"cmd": "presence", "from": F, "online": B}
                                         customer F comes online or leaves: sends its presence
                                         ("presence_web_customer", keyed by its session id)
  {"cmd": "directory", "waiters": [{"name", "nickName", "group", "userName", "level", "seq"}, ...],
   "staffs": [{"name", "group", "erp", "title", "picture"}, ...]}
                                         the colleagues the search finds (none at first)
  {"cmd": "cards", "cards": {PIN: CARD, ...}}
                                         the personal cards answered per pin: a waiter's
                                         ("pin", "nickname", "name", "email", "phone", ...)
                                         or a staff member's ("erp", "name", "department", ...)
  {"cmd": "server_msg", "code": N, "text": T}
  {"cmd": "switch_host", "domain": D}
  {"cmd": "auth_failure", "code": N, "msg": T}
                                         the next "auth" is answered with that failure
  {"cmd": "auth_as", "account": A}       the next "auth_result" names account A (its "to")
  {"cmd": "history", "lists": {"1": [pins]}, "messages": {pin: [records]}, "refusal": T}
                                         what the message-manager requests are answered with
  {"cmd": "auth_cut", "bytes": N}        of the next "auth" answer only the first N bytes
                                         are sent, then the connection is closed
  {"cmd": "drop"}                        closes the newest connection
  {"cmd": "silent", "on": true|false}    stop or resume answering verifications
"""
import json
import socket
import ssl
import subprocess
import threading
import time
import uuid

from . import common

DEFAULT_PASSWORD_KEY = "3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95"
DEFAULT_PASSWORD_IV = "5179283746392817"
NET_CHECK_PIN = "client_net_check_pin"
SHAKE_CODE = "#A_振动"
TRANSFER_IN_CODE = "#A_转接"
TRANSFER_DONE_CODE = "#A_转接-o"
# How the web chat puts a picture into a message: a gallery anchor around the
# picture, both naming its address on the object storage.
PICTURE_ANCHOR = '<a rel="gallery" title="" href="{url}"><img class="message-img" src="{url}" /></a>'

_lock = threading.Lock()
_state = {"verifications": [], "lines": [], "connections": 0, "silent": False, "checks": [],
          "confirms": {}, "sessions": {}, "auth_failure": None, "auth_as": None, "auth_cut": None,
          "counts": {}, "waiter_type": "waiter", "customers": {}, "black_list": [], "queue": [],
          "relayed": [], "teams": {}, "mid": 0, "directory": {"waiters": [], "staffs": []}, "cards": {}}
_clients = []  # [conn, info] in connection order
_tokens = {}   # account -> expected token; empty: any token


def _now():
    return time.strftime("%Y-%m-%d %H:%M:%S")


def _line(obj, group=False):
    return ("#" if group else "") + json.dumps(obj, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n"


def _encrypt_password(password, key_hex, iv_text):
    result = subprocess.run(["openssl", "enc", "-aes-192-cbc", "-nosalt", "-K", key_hex,
                             "-iv", iv_text.encode("ascii").hex()],
                            input=password.encode("utf-8"), capture_output=True, check=True, timeout=30)
    return result.stdout.hex().upper()


def _server_line(info, kind, data):
    return _line({"msg_id": "", "type": kind, "from": "server", "to": info.get("pin", ""),
                  "sid": info.get("aid", ""), "datetime": _now(), "data": data})


def _check(text):
    with _lock:
        _state["checks"].append(text)


def _group_answer(request, info):
    account = request.get("from", "")
    token = (request.get("body") or {}).get("token", "") if isinstance(request.get("body"), dict) else ""
    with _lock:
        failure, _state["auth_failure"] = _state["auth_failure"], None
    if failure is None and _tokens:
        if account not in _tokens:
            failure = {"code": 101, "msg": "账号不存在"}
        elif token != _tokens[account]:
            failure = {"code": 102, "msg": "用户名或密码错误"}
    if failure is not None:
        answer = {"id": request.get("id", ""), "from": request.get("to", ""), "to": account,
                  "type": "failure", "body": failure}
        return _line(answer, group=True)
    aid = uuid.uuid4().hex
    info.update(pin=account, aid=aid, authed=True)
    with _lock:
        _state["sessions"][aid] = account
        named, _state["auth_as"] = _state["auth_as"], None
    body = {"datatime": _now(), "waiterType": _state["waiter_type"], "waiterLevel": "master"}
    answer = {"id": request.get("id", ""), "aid": aid, "from": request.get("to", ""),
              "to": account if named is None else named, "type": "auth_result", "body": body}
    return _line(answer, group=True)


def _answer_for(line, info):
    if line.startswith("#"):
        try:
            request = json.loads(line[1:])
        except ValueError:
            return None
        info["kind"] = "session"
        return _group_answer(request, info)
    try:
        request = json.loads(line)
    except ValueError:
        return None
    if request.get("from") == NET_CHECK_PIN:
        info["kind"] = "check"
    else:
        info["kind"] = "session"
        sid = request.get("sid", "")
        with _lock:
            known = _state["sessions"].get(sid)
        if _tokens and request.get("type") == "reconnect":
            if known is None or known != request.get("from"):
                _check("reconnect with an unknown session: %s" % sid)
            info.update(pin=request.get("from", ""), aid=sid, authed=True, login_new=True)
    answer = {"msg_id": "", "type": request.get("type", ""), "from": "server", "to": request.get("from", ""),
              "sid": request.get("sid", ""), "datetime": _now(), "data": {"code": 0}}
    return _line(answer)


def _follow_up(line, info):
    """Checks one line after the verification; returns an answer or None."""
    try:
        message = json.loads(line[1:] if line.startswith("#") else line)
    except ValueError:
        _check("unreadable line: %r" % line[:80])
        return None
    kind = message.get("type") if isinstance(message, dict) else None
    with _lock:
        _state["counts"][kind] = _state["counts"].get(kind, 0) + 1
    if line.startswith("#"):
        return _group_follow_up(message, info) if info.get("authed") and isinstance(message, dict) else None
    if not info.get("authed"):
        return None
    if kind == "login_new":
        data = message.get("data") or {}
        if info.get("login_new"):
            _check("second login_new")
        elif message.get("from") != info["pin"] or message.get("sid") != info["aid"]:
            _check("login_new for another session")
        elif data.get("pin") != info["pin"] or data.get("sid") != info["aid"] or \
                not isinstance(data.get("state"), int) or not data.get("version"):
            _check("login_new with wrong data: %s" % json.dumps(data))
        info["login_new"] = True
        return None
    if not info.get("login_new"):
        _check("%s before login_new" % kind)
        return None
    if kind == "send_sts_msg":
        return _relay_colleague_message(message, info)
    if kind == "client_heartbeat":
        data = message.get("data") or {}
        if message.get("sid") != info["aid"] or data.get("sid") != info["aid"]:
            _check("heartbeat with a wrong session")
        return _server_line(info, "client_heartbeat", {"code": 0})
    if kind == "confirm_msg":
        msg_id = message.get("msg_id", "")
        with _lock:
            if msg_id != message.get("data"):
                _state["checks"].append("confirm_msg whose data is not its id: %s" % msg_id)
            if msg_id not in _state["confirms"]:
                _state["checks"].append("confirm_msg for a message never sent: %s" % msg_id)
                _state["confirms"][msg_id] = 0
            _state["confirms"][msg_id] += 1
    answer = _ANSWERS.get(kind)
    if answer is None:
        return None
    if message.get("sid") != info["aid"]:
        _check("%s with a wrong session" % kind)
        return None
    return answer(message, info)


def _sessions_of(account):
    """The logged-in connections of an account (pins compare without case)."""
    with _lock:
        return [(conn, info) for conn, info in _clients
                if info.get("login_new") and info.get("kind") != "check" and
                info.get("pin", "").lower() == account.lower()]


def _relay_colleague_message(message, info):
    """A colleague message ("send_sts_msg", no session id) goes on to every
    logged-in connection of its addressee. The sender is the connection's
    own account, whatever the message claims; the server stamps the time
    the client leaves empty."""
    to = str(message.get("to", ""))
    if message.get("from") != info["pin"]:
        _check("send_sts_msg from another account: %s" % message.get("from"))
        return None
    data = message.get("data") if isinstance(message.get("data"), dict) else {}
    try:
        record = json.loads(data.get("msgtext", ""))
    except (TypeError, ValueError):
        record = None
    if not isinstance(record, dict):
        _check("send_sts_msg without a message record")
        return None
    record["FromUserName"] = info["pin"]
    if not record.get("SendDataTime"):
        record["SendDataTime"] = _now()
    relayed = dict(data, msgtext=json.dumps(record, ensure_ascii=False, separators=(",", ":")))
    targets = _sessions_of(to)
    for conn, _ in targets:
        _send(conn, _line({"msg_id": uuid.uuid4().hex, "type": "send_sts_msg", "from": info["pin"], "to": to,
                           "sid": "", "datetime": _now(), "data": relayed}))
    body = record.get("Message") if isinstance(record.get("Message"), dict) else {}
    with _lock:
        _state["relayed"].append({"type": "send_sts_msg", "from": info["pin"], "to": to,
                                  "text": body.get("D", ""), "delivered": len(targets)})
    return None


def _group_line(info, request, kind, body):
    return _line({"id": request.get("id", ""), "aid": info.get("aid", ""), "from": request.get("to", ""),
                  "to": info.get("pin", ""), "type": kind, "version": "1.0", "body": body}, group=True)


def _team_of(body, info, kind):
    """The team a request names, when the requesting account is a member."""
    gid = str(body.get("gid", "")) if isinstance(body, dict) else ""
    with _lock:
        team = _state["teams"].get(gid)
        members = list(team["members"]) if team else []
    if info["pin"].lower() not in (m.lower() for m in members):
        _check("%s for team %s by a non-member: %s" % (kind, gid, info["pin"]))
        return None, []
    return gid, members


def _group_follow_up(message, info):
    """Team requests: the account's teams ("iq_group_get"), a team's roster
    ("iq_group_roster_get") and team messages ("message_chat"), which go to
    every logged-in member, the sender included (its client keeps its own
    echo quiet)."""
    kind = message.get("type")
    body = message.get("body")
    if kind == "iq_group_get":
        with _lock:
            groups = [{"gid": gid, "name": team["name"], "kind": "discussion_group", "owner": team["owner"],
                       "intro": "", "notice": "", "max": 100}
                      for gid, team in _state["teams"].items()
                      if info["pin"].lower() in (m.lower() for m in team["members"])]
        return _group_line(info, message, "iq_group_get_result", {"groups": groups})
    if kind == "iq_group_roster_get":
        gid, members = _team_of(body, info, kind)
        if gid is None:
            return None
        items = [{"user": {"uid": m, "nickname": m, "avatar": "", "sex": "", "kind": ""}, "namecard": ""}
                 for m in members]
        return _group_line(info, message, "iq_group_roster_get_result", {"gid": gid, "ver": 1, "items": items})
    if kind == "message_chat":
        gid, members = _team_of(body, info, kind)
        if gid is None:
            return None
        with _lock:
            _state["mid"] += 1
            mid = _state["mid"]
        chat = {"gid": gid, "mid": 1400000000000 + mid, "datetime": _now(), "content": body.get("content", ""),
                "font": body.get("font", "0"), "fontsize": body.get("fontsize", 12), "color": body.get("color", "0")}
        delivered = 0
        for member in members:
            for conn, target in _sessions_of(member):
                _send(conn, _line({"id": uuid.uuid4().hex, "aid": target.get("aid", ""), "from": info["pin"],
                                   "to": gid, "type": "message_chat", "version": "1.0", "body": chat}, group=True))
                delivered += 1
        with _lock:
            _state["relayed"].append({"type": "message_chat", "from": info["pin"], "to": gid,
                                      "text": chat["content"], "delivered": delivered})
    return None


def _set_team(request):
    gid = str(request.get("gid", ""))
    members = [str(m) for m in request.get("members", [])]
    owner = str(request.get("owner", members[0] if members else ""))
    with _lock:
        _state["teams"][gid] = {"name": str(request.get("name", gid)), "owner": owner, "members": members}
    return {"ok": True, "gid": gid}


def _black_entry(data):
    data = data if isinstance(data, dict) else {}
    return {"pin": str(data.get("pin", "")), "nickname": str(data.get("nickname", ""))}


def _answer_black_list(message, info):
    with _lock:
        entries = [dict(entry) for entry in _state["black_list"]]
    return _server_line(info, message["type"], entries)


def _answer_black_list_change(message, info):
    entry = _black_entry(message.get("data"))
    with _lock:
        kept = [e for e in _state["black_list"] if e["pin"] != entry["pin"]]
        if message["type"] == "push_into_blacklist":
            kept.append(entry)
        _state["black_list"] = kept
    return _server_line(info, message["type"], [entry])


def _answer_queue(message, info):
    with _lock:
        groups = [dict(group) for group in _state["queue"]]
    return _server_line(info, message["type"], groups)


def _answer_active_session(message, info):
    # Whether the customer's session is still open, keyed by the session id.
    data = message.get("data") if isinstance(message.get("data"), dict) else {}
    names = {str(data.get("pin", "")), str(data.get("cid", ""))} - {""}
    with _lock:
        entry = next((e for account, e in _state["customers"].items()
                      if account in names or e["sid"] in names), None)
        key = entry["sid"] if entry else str(data.get("pin", ""))
        online = bool(entry and entry["online"])
    return _server_line(info, message["type"], {key: online})


def _answer_search(message, info):
    # The colleagues of the directory whose names or accounts hold the text,
    # without regard to letter case, then the other logged-in accounts.
    text = message.get("data") if isinstance(message.get("data"), str) else ""
    needle = text.lower()

    def hit(entry, keys):
        return bool(needle) and any(needle in str(entry.get(key, "")).lower() for key in keys)

    with _lock:
        waiters = [dict(w) for w in _state["directory"]["waiters"] if hit(w, ("name", "nickName", "userName"))]
        staffs = [dict(s) for s in _state["directory"]["staffs"] if hit(s, ("name", "erp"))]
        known = {w.get("userName") for w in waiters}
        accounts = sorted(set(_state["sessions"].values()) - known)
    waiters += [{"userName": a, "name": a, "nickName": a, "group": "", "level": 0, "seq": n}
                for n, a in enumerate(accounts) if needle and needle in a.lower()]
    return _server_line(info, message["type"], {"code": 0, "waiters": waiters, "staffs": staffs, "venders": []})


def _answer_personal_info(message, info):
    # The card of the account asked for, under the session's own id (that
    # makes it a personal card); none for an account without one.
    data = message.get("data") if isinstance(message.get("data"), dict) else {}
    with _lock:
        card = _state["cards"].get(str(data.get("pin", "")))
        card = dict(card) if card is not None else None
    if card is None:
        return None
    return _server_line(info, message["type"], card)


# The message manager's history, as the server keeps it: the pins it has
# talked with by list kind (1 customers, 2 colleagues), the messages per
# pin ("content", "created", "waiter", "customer", "servicesend"), and a
# refusal text that, when set, answers every history request with code 0.
_history = {"lists": {}, "messages": {}, "refusal": None}


def _set_history(request):
    with _lock:
        _history["lists"] = {int(kind): [str(pin) for pin in pins]
                             for kind, pins in (request.get("lists") or {}).items()}
        _history["messages"] = {str(pin): list(records) for pin, records in (request.get("messages") or {}).items()}
        _history["refusal"] = request.get("refusal")
    return {"ok": True}


def _answer_history_list(message, info):
    data = message.get("data") if isinstance(message.get("data"), dict) else {}
    kind = int(data.get("cType", 0) or 0)
    with _lock:
        refusal = _history["refusal"]
        pins = list(_history["lists"].get(kind, []))
    if refusal is not None:
        return _server_line(info, message["type"], {"code": 0, "cType": kind, "data": refusal})
    return _server_line(info, message["type"], {"code": 1, "cType": kind, "index": 1,
                                                "pageSize": int(data.get("pageSize", 200) or 200), "data": pins})


def _answer_history_messages(message, info):
    data = message.get("data") if isinstance(message.get("data"), dict) else {}
    kind = int(data.get("mType", 0) or 0)
    pin = str(data.get("toPin", ""))
    with _lock:
        refusal = _history["refusal"]
        records = [dict(record) for record in _history["messages"].get(pin, [])]
    if refusal is not None:
        return _server_line(info, message["type"], {"code": 0, "mType": kind, "toPin": pin, "data": refusal})
    return _server_line(info, message["type"], {"code": 1, "mType": kind, "toPin": pin, "beginTime": "",
                                                "endTime": "", "data": records})


# Requests the server answers, by type: the answer goes back on the same
# connection under the request's own type.
_ANSWERS = {
    "iq_personal_info": _answer_personal_info,
    "search": _answer_search,
    "active_session_list": _answer_active_session,
    "get_queuing_num": _answer_queue,
    "all_black_list": _answer_black_list,
    "black_list": _answer_black_list,
    "push_into_blacklist": _answer_black_list_change,
    "remove_from_blacklist": _answer_black_list_change,
    "msg_manager_syc_list": _answer_history_list,
    "msg_manager_syn_msg": _answer_history_messages,
}


def _serve_client(conn):
    info = {"kind": "unknown"}
    with _lock:
        _state["connections"] += 1
        _clients.append([conn, info])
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
                if first:
                    answer = None if silent else _answer_for(line, info)
                else:
                    answer = _follow_up(line, info)
                if answer:
                    data = answer.encode("utf-8")
                    with _lock:
                        cut = None
                        if first and line.startswith("#"):
                            cut, _state["auth_cut"] = _state["auth_cut"], None
                        conn.sendall(data if cut is None else data[:cut])
                    if cut is not None:
                        conn.shutdown(socket.SHUT_RDWR)
                        break
                first = False
    except (OSError, ssl.SSLError):
        pass
    finally:
        with _lock:
            _clients[:] = [c for c in _clients if c[0] is not conn]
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
    # The newest connection that is not the network check's probe.
    with _lock:
        for conn, info in reversed(_clients):
            if info.get("kind") != "check":
                return conn, info
    return None, None


def _send(conn, text):
    with _lock:
        conn.sendall(text.encode("utf-8"))


def _session_of(customer):
    """The customer's session id: one per customer for the whole run."""
    with _lock:
        entry = _state["customers"].setdefault(customer, {"sid": uuid.uuid4().hex, "online": True})
        return entry["sid"]


def _customer_body(request, n):
    """The chat body a customer message carries as its "msgtext"."""
    if request.get("shake"):
        return {"D": SHAKE_CODE}
    if "transfer_in" in request:
        # The transfer's details travel in the body itself.
        transfer = request["transfer_in"]
        return {"d": TRANSFER_IN_CODE, "f": transfer.get("colleague", "colleague01"),
                "fN": transfer.get("nickname", ""), "r": transfer.get("reason", ""),
                "pin": request.get("from", "customer001")}
    if request.get("transfer_done"):
        return {"d": TRANSFER_DONE_CODE}
    text = request.get("text", "您好").replace("{n}", str(n))
    text += "".join(PICTURE_ANCHOR.format(url=url) for url in request.get("pictures", []))
    return {"C": "0,0,0", "D": text, "F": "0", "S": "10pt"}


def _customer_line(request, info, msg_id, n):
    body = _customer_body(request, n)
    data = {"msgtext": json.dumps(body, ensure_ascii=False, separators=(",", ":")), "pid": 0}
    if "refer" in request:
        data["referNum"] = int(request["refer"])
    if "chatinfo" in request:
        data["chatinfo"] = request["chatinfo"]
    if "data_string" in request:
        data = request["data_string"]
    customer = request.get("from", "customer001")
    leave = bool(request.get("leave"))
    envelope = {"type": "leave_msg" if leave else "send_web_msg", "from": customer,
                "to": info.get("pin", ""), "sid": _session_of(customer), "datetime": _now(), "data": data}
    with _lock:
        # A left message is what a customer who is not online writes.
        _state["customers"][customer]["online"] = not leave
    if msg_id is not None:
        envelope["msg_id"] = msg_id
    with _lock:
        _state["confirms"].setdefault(msg_id or "", 0)
    spoiled = ""
    if request.get("zero_line"):
        spoiled = _line({"type": "send_web_msg", "msg_id": "spoiled", "data": {"msgtext": "x\0y"}}).replace("\\u0000", "\0")
    return spoiled + _line(envelope)


def _push_customers(conn, info, request):
    count = int(request.get("count", 1))
    rate = float(request.get("rate", 0))
    base = request.get("msg_id", uuid.uuid4().hex) if "msg_id" in request else None
    start = time.monotonic()
    for n in range(count):
        if "msg_id" in request and base is None:
            msg_id = None
        elif count == 1 and "msg_id" in request:
            msg_id = base
        else:
            msg_id = "%s-%d" % (base or uuid.uuid4().hex, n)
        _send(conn, _customer_line(request, info, msg_id, n))
        if rate > 0:
            delay = start + (n + 1) / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
    return {"ok": True, "count": count}


def _flood(conn, info, request):
    # Builds every line first, then writes them at once: the socket, not the
    # peer, sets the pace.
    count = int(request.get("count", 1))
    customers = max(1, int(request.get("customers", 1)))
    prefix = request.get("prefix", "flood")
    every = int(request.get("pictures_every", 0))
    lines = []
    for n in range(count):
        message = dict(request, **{"from": "%s%02d" % (prefix, n % customers)})
        if every <= 0 or n % every != every - 1:
            message.pop("pictures", None)
        lines.append(_customer_line(message, info, "%s-%d" % (prefix, n), n))
    data = "".join(lines).encode("utf-8")
    start = time.monotonic()
    with _lock:
        conn.sendall(data)
    return {"ok": True, "count": count, "bytes": len(data), "seconds": time.monotonic() - start}


def _confirmed(request):
    # Which pushed messages the client acknowledged, and how often.
    prefix = request.get("prefix", "") + "-"
    with _lock:
        counts = {i: c for i, c in _state["confirms"].items() if i.startswith(prefix)}
    return {"ok": True, "sent": len(counts), "confirmed": sum(1 for c in counts.values() if c > 0),
            "missing": sorted(i for i, c in counts.items() if c == 0),
            "repeated": sorted(i for i, c in counts.items() if c > 1)}


def _set_black_list(request):
    pins = list(request.get("pins", [])) + ["black%03d" % n for n in range(int(request.get("count", 0)))]
    with _lock:
        _state["black_list"] = [{"pin": pin, "nickname": ""} for pin in pins]
    if request.get("push"):
        conn, info = _newest()
        if conn is None:
            return {"ok": False, "error": "no connection"}
        _send(conn, _answer_black_list({"type": "all_black_list"}, info))
    return {"ok": True, "count": len(pins)}


def _push_transfer_history(conn, info, request):
    # What the customer and the colleagues said before the transfer.
    customer = request.get("from", "customer001")
    lines = [{"wid": int(line.get("wid", 0)), "sender": line.get("sender", customer),
              "content": line.get("content", ""), "created": line.get("created", _now())}
             for line in request.get("lines", [])]
    _send(conn, _line({"msg_id": "", "type": "transfer_old_msg", "from": customer, "to": info.get("pin", ""),
                       "sid": _session_of(customer), "datetime": _now(), "data": lines}))
    return {"ok": True, "count": len(lines)}


def _set_directory(request):
    waiters = [{"name": str(w.get("name", "")), "nickName": str(w.get("nickName", "")),
                "group": str(w.get("group", "")), "userName": str(w.get("userName", "")),
                "level": int(w.get("level", 0)), "seq": int(w.get("seq", 0))} for w in request.get("waiters", [])]
    staffs = [{key: str(s.get(key, "")) for key in ("name", "group", "erp", "title", "picture")}
              for s in request.get("staffs", [])]
    with _lock:
        _state["directory"] = {"waiters": waiters, "staffs": staffs}
    return {"ok": True}


def _command(request):
    cmd = request.get("cmd")
    if cmd == "state":
        with _lock:
            lines = list(_state["lines"]) if request.get("lines", True) else []
            return {"verifications": list(_state["verifications"]), "lines": lines,
                    "connections": _state["connections"], "checks": list(_state["checks"]),
                    "confirms": dict(_state["confirms"]), "sessions": dict(_state["sessions"]),
                    "counts": dict(_state["counts"]),
                    "customers": {pin: dict(entry) for pin, entry in _state["customers"].items()},
                    "relayed": [dict(entry) for entry in _state["relayed"]],
                    "open": sum(1 for _, info in _clients if info.get("kind") != "check")}
    if cmd == "reset":
        with _lock:
            for key in ("verifications", "lines", "checks"):
                _state[key] = []
            _state["confirms"] = {}
            _state["counts"] = {}
            _state["relayed"] = []
        return {"ok": True}
    if cmd == "silent":
        with _lock:
            _state["silent"] = bool(request.get("on", True))
        return {"ok": True}
    if cmd == "auth_as":
        with _lock:
            _state["auth_as"] = request.get("account", "")
        return {"ok": True}
    if cmd == "auth_cut":
        with _lock:
            _state["auth_cut"] = int(request.get("bytes", 0))
        return {"ok": True}
    if cmd == "auth_failure":
        with _lock:
            _state["auth_failure"] = {"code": int(request.get("code", 102)), "msg": request.get("msg", "")}
        return {"ok": True}
    if cmd == "black_list":
        return _set_black_list(request)
    if cmd == "confirmed":
        return _confirmed(request)
    if cmd == "team":
        return _set_team(request)
    if cmd == "history":
        return _set_history(request)
    if cmd == "queue":
        with _lock:
            _state["queue"] = [{"groupId": str(group.get("groupId", "")), "queuingNum": int(group.get("queuingNum", 0)),
                                "waiter": str(group.get("waiter", ""))} for group in request.get("groups", [])]
        return {"ok": True}
    if cmd == "directory":
        return _set_directory(request)
    if cmd == "cards":
        with _lock:
            _state["cards"].update({str(pin): dict(card) for pin, card in (request.get("cards") or {}).items()
                                    if isinstance(card, dict)})
        return {"ok": True}
    conn, info = _newest()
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
    if cmd == "customer":
        return _push_customers(conn, info, request)
    if cmd == "flood":
        return _flood(conn, info, request)
    if cmd == "presence":
        online = bool(request.get("online", False))
        customer = request.get("from", "customer001")
        sid = _session_of(customer)
        with _lock:
            _state["customers"][customer]["online"] = online
        _send(conn, _server_line(info, "presence_web_customer", {sid: online}))
        return {"ok": True, "sid": sid}
    if cmd == "transfer_history":
        return _push_transfer_history(conn, info, request)
    if cmd == "server_msg":
        _send(conn, _server_line(info, "server_msg", {"code": int(request.get("code", 0)),
                                                      "msgtext": request.get("text", "")}))
        return {"ok": True}
    if cmd == "switch_host":
        _send(conn, _server_line(info, "switch_host", {"domain": request.get("domain", "")}))
        return {"ok": True}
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
            _clients[:] = [c for c in _clients if c[0] is not conn]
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
    p.add_argument("--account", action="append", default=[])
    p.add_argument("--password-key", default=DEFAULT_PASSWORD_KEY)
    p.add_argument("--password-iv", default=DEFAULT_PASSWORD_IV)
    p.add_argument("--waiter-type", default="waiter", help='the "waiterType" of every "auth_result"')
    args = p.parse_args(argv)
    _state["waiter_type"] = args.waiter_type
    common.bound_lifetime(args.lifetime)
    for entry in args.account:
        account, _, password = entry.partition(":")
        _tokens[account] = _encrypt_password(password, args.password_key, args.password_iv)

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
