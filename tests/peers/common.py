"""Helpers shared by the roles: argument parsing and a bounded lifetime."""
import argparse
import os
import signal
import threading


def parser(description):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--addr", default="127.0.0.2")
    p.add_argument("--port", type=int, required=True)
    # Peers started by tests end on their own even if the test dies.
    p.add_argument("--lifetime", type=float, default=600.0)
    return p


def bound_lifetime(seconds):
    timer = threading.Timer(seconds, lambda: os.kill(os.getpid(), signal.SIGKILL))
    timer.daemon = True
    timer.start()
