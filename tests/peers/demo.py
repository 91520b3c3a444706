"""The demo's marketplace: every server the client meets, with one demo account.

  python3 -m peers demo --addr 127.0.22.1 --stats-addr 127.0.22.2 --storage-addr 127.0.22.3
                        [--account demo01:PASSWORD] [--start-file PATH]

Starts the chat server (6180, control 6190), its HTTP endpoints (80), the
usage-statistics service (80 on --stats-addr) and the object storage (80 on
--storage-addr, holding the photo a customer sends) as roles of this package,
then plays the office behind the account: once the client has logged in it
sends the organisation of colleagues with their presence and the teams the
account belongs to. Then the customers come: a few in quick succession (one
sends a photo), and after them one writes every half minute or so. With
--start-file they wait until that file exists. Prints "ready" when every
server listens; runs until killed (its roles end with it) or --lifetime.
"""
import itertools
import json
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import time

from . import common, screenshot

CONTROL_PORT = 6190

# Departments with their colleagues: (id, name, [(pin, nickname, status)], children).
ORGANISATION = [
    (101, "客服中心", [("demo01", "演示客服", "在线"), ("lead_wang", "王组长", "在线")], [
        (111, "售前组", [("chen_li", "陈丽", "在线"), ("zhao_min", "赵敏", "忙碌"), ("sun_hao", "孙浩", "离开"),
                        ("zhou_jie", "周杰", "在线")], []),
        (112, "售后组", [("wu_fang", "吴芳", "在线"), ("zheng_yu", "郑宇", "离线"), ("feng_lei", "冯磊", "在线")], []),
        (113, "大客户组", [("he_jing", "何静", "忙碌"), ("lv_bo", "吕波", "在线")], []),
    ]),
    (102, "运营部", [("qian_yun", "钱芸", "在线"), ("kong_wei", "孔伟", "离开")], []),
]
PRESENCE = {"在线": 1, "忙碌": 2, "离开": 3, "离线": 0}
# Teams: (gid, name, owner, created).
TEAMS = [("team-weekend", "周末值班", "lead_wang", "2026-09-06 09:00:00"),
         ("team-promo", "双十一大促", "chen_li", "2026-10-20 14:30:00"),
         ("team-refund", "退款专项", "wu_fang", "2026-11-28 10:15:00")]
# Customers: pin, level code and address (shown beside the name), then what
# they write; a dict is a message with options of the chat server's
# "customer" command ("photo" stands for the photo on the object storage).
CUSTOMERS = {
    "buyer_tang": (61, "上海 浦东新区"),
    "buyer_lin": (62, "北京 朝阳区"),
    "buyer_xu": (56, "广州 天河区"),
    "buyer_zhou": (50, "成都 武侯区"),
}
OPENING = [
    ("buyer_tang", "收到的商品有点划痕，可以换货吗？"),
    ("buyer_tang", {"text": "我拍了照片，您看一下", "pictures": ["photo"]}),
    ("buyer_lin", "你好，请问这款保温杯还有现货吗？"),
    ("buyer_xu", "我昨天下的单，想改一下收货地址"),
    ("buyer_xu", "订单号是 20261217-0042"),
]
LATER = [
    ("buyer_lin", "大概几天能发货？"),
    ("buyer_xu", "麻烦尽快处理"),
    ("buyer_tang", "换货的话运费谁出？"),
    ("buyer_zhou", {"text": "我先下线了，明天再联系您", "leave": True}),
    ("buyer_lin", {"shake": True}),
    ("buyer_lin", "好的，谢谢！"),
]
PHOTO_KEY = "chat/demo_scratch.png"


def _line(obj, group=False):
    return ("#" if group else "") + json.dumps(obj, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n"


def _control(addr, command):
    try:
        with socket.create_connection((addr, CONTROL_PORT), timeout=5) as s, s.makefile("rwb") as f:
            f.write((json.dumps(command, ensure_ascii=False) + "\n").encode("utf-8"))
            f.flush()
            return json.loads(f.readline().decode("utf-8") or "{}")
    except (OSError, ValueError):
        return {}


def _department(entry, ids):
    group_id, name, users, children = entry
    return {"groupid": group_id, "groupname": name, "groupType": "",
            "users": [{"id": next(ids), "pin": pin, "nickname": nick, "presence": PRESENCE[status], "status": ""}
                      for pin, nick, status in users],
            "group": [_department(child, ids) for child in children]}


def _office_lines(pin, aid):
    now = time.strftime("%Y-%m-%d %H:%M:%S")
    head = {"msg_id": "", "from": "server", "to": pin, "sid": aid, "datetime": now}
    ids = itertools.count(1)
    lines = [_line(dict(head, type="user_group", data=[_department(d, ids) for d in ORGANISATION]))]
    presence = {}

    def collect(entry):
        group_id, _, users, children = entry
        for user_pin, _, status in users:
            # The text after the colon is shown glued to the name: none here.
            presence[user_pin] = "%d|%d:" % (PRESENCE[status], group_id)
        for child in children:
            collect(child)

    for entry in ORGANISATION:
        collect(entry)
    lines.append(_line(dict(head, type="presence_waiter_user", data=presence)))
    return "".join(lines)


def _teams(pin):
    """The chat server's team commands: each team with its owner, the account
    and the first colleagues of the organisation."""
    colleagues = [user_pin for user_pin, _, _, _ in _colleagues()][:4]
    for gid, name, owner, _ in TEAMS:
        members = list(dict.fromkeys([owner, pin] + colleagues))
        yield {"cmd": "team", "gid": gid, "name": name, "members": members, "owner": owner}


def _colleagues(entries=ORGANISATION):
    """(pin, nickname, status, department name) of everyone in the organisation."""
    for _, group, users, children in entries:
        for user_pin, nick, status in users:
            yield user_pin, nick, status, group
        yield from _colleagues(children)


def _directory():
    """The colleagues of the organisation as the chat server's search finds them."""
    waiters = [{"name": nick, "nickName": nick, "group": group, "userName": user_pin, "level": 1, "seq": n}
               for n, (user_pin, nick, _, group) in enumerate(_colleagues(), 1)]
    return {"cmd": "directory", "waiters": waiters, "staffs": []}


def _cards():
    """Every colleague's personal card, as the chat server hands it out."""
    return {"cmd": "cards", "cards": {
        user_pin: {"pin": user_pin, "nickname": nick, "name": nick, "typeName": "商家客服",
                   "email": user_pin + "@demo-shop.cn", "phone": "", "userType": 1}
        for user_pin, nick, _, _ in _colleagues()}}


def _storage(addr, command):
    body = json.dumps(command).encode("utf-8")
    try:
        with socket.create_connection((addr, 80), timeout=5) as s:
            s.sendall(b"POST /_control HTTP/1.1\r\nHost: storage\r\nConnection: close\r\n"
                      b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
            return s.recv(1024).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def _photo(path, width=320, height=240):
    """A customer's photo: a blue box on a grey table with a scratch across it."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            inside = 70 <= x < 250 and 50 <= y < 190
            scratch = inside and abs((x - 90) * 0.55 - (y - 70)) < 1.6 and x < 210
            if scratch:
                row += bytes((235, 235, 240))
            elif inside:
                shade = 150 - (y - 50) // 3
                row += bytes((40, 90 + shade // 3, shade + 60))
            else:
                row += bytes((200 - y // 6, 198 - y // 6, 192 - y // 6))
        rows.append(bytes(row))
    screenshot.write_png(path, width, height, rows)


def _customer_command(customer, message, photo_url):
    level, address = CUSTOMERS[customer]
    command = {"cmd": "customer", "from": customer, "chatinfo": {"uclass": level, "address": address}}
    command.update({"text": message} if isinstance(message, str) else message)
    if "pictures" in command:
        command["pictures"] = [photo_url for _ in command["pictures"]]
    return command


def _start(role, addr, port, extra, log):
    return subprocess.Popen([sys.executable, "-m", "peers", role, "--addr", addr, "--port", str(port),
                             "--lifetime", "86400"] + extra, stdout=log, stderr=log,
                            cwd=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _wait_port(addr, port, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection((addr, port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def main(argv):
    p = common.parser(__doc__)
    p.set_defaults(port=6180, lifetime=86400.0)
    for action in p._actions:
        if action.dest == "port":
            action.required = False
    p.add_argument("--stats-addr", default="127.0.22.2")
    p.add_argument("--storage-addr", default="127.0.22.3")
    p.add_argument("--start-file", default="", help="customers wait until this file exists")
    p.add_argument("--account", default="demo01:vantrel-demo")
    p.add_argument("--log", default=os.devnull)
    p.add_argument("--customer-every", type=float, default=25.0, help="seconds between customer messages")
    args = p.parse_args(argv)
    common.bound_lifetime(args.lifetime)
    pin = args.account.partition(":")[0]
    log = open(args.log, "ab")
    roles = [
        _start("chat_server", args.addr, 6180, ["--control-port", str(CONTROL_PORT), "--account", args.account,
                                               "--waiter-type", "qel"], log),
        _start("chat_http", args.addr, 80, ["--hosts", args.addr], log),
        _start("statistics", args.stats_addr, 80, ["--record", os.devnull], log),
        _start("storage", args.storage_addr, 80, [], log),
    ]

    def stop(*_):
        for role in roles:
            role.terminate()
        for role in roles:
            try:
                role.wait(5)
            except subprocess.TimeoutExpired:
                role.kill()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    servers = ((args.addr, 6180), (args.addr, 80), (args.stats_addr, 80), (args.storage_addr, 80))
    if not all(_wait_port(a, port) for a, port in servers):
        sys.stderr.write("demo: a server did not start\n")
        stop()
    with tempfile.TemporaryDirectory(prefix="vantrel-demo-") as folder:
        _photo(os.path.join(folder, "photo.png"))
        stored = _storage(args.storage_addr, {"op": "put", "key": PHOTO_KEY, "file": os.path.join(folder, "photo.png")})
    if not stored:
        sys.stderr.write("demo: the object storage took no photo\n")
        stop()
    photo_url = "http://%s/outLinkServicePoint/%s" % (args.storage_addr, PHOTO_KEY)
    _control(args.addr, _directory())
    _control(args.addr, _cards())
    # The teams the account is in: the client asks for them after its login
    # (a team announced as just created would open its window at once).
    for command in _teams(pin):
        _control(args.addr, command)
    print("ready", flush=True)

    served = None  # the session the office was last sent to
    next_customer = time.monotonic() + 8
    turn = 0
    while True:
        time.sleep(0.5)
        state = _control(args.addr, {"cmd": "state", "lines": False})
        sessions = state.get("sessions") or {}
        logged_in = (state.get("counts") or {}).get("login_new", 0) > 0 and state.get("open", 0) > 0
        # The newest session of the account: a second login gets the office too.
        aids = [a for a, account in sessions.items() if account == pin] if logged_in else []
        aid = aids[-1] if aids else None
        if aid and aid != served:
            # Right after "login_new": the client is still setting up its windows.
            time.sleep(1.0)
            _control(args.addr, {"cmd": "push", "data": _office_lines(pin, aid)})
            served = aid
            next_customer = time.monotonic() + 6
        waiting = args.start_file and not os.path.exists(args.start_file)
        if served and not waiting and time.monotonic() >= next_customer:
            opening = turn < len(OPENING)
            customer, message = OPENING[turn] if opening else LATER[(turn - len(OPENING)) % len(LATER)]
            _control(args.addr, _customer_command(customer, message, photo_url))
            turn += 1
            pause = 1.5 if turn < len(OPENING) else args.customer_every * random.uniform(0.6, 1.4)
            next_customer = time.monotonic() + pause
        for role in roles:
            if role.poll() is not None:
                stop()
