import importlib
import sys


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.stderr.write("usage: python3 -m peers <role> [options]\n")
        return 2
    role = sys.argv[1]
    try:
        module = importlib.import_module("peers." + role)
    except ModuleNotFoundError:
        sys.stderr.write("unknown role: %s\n" % role)
        return 2
    return module.main(sys.argv[2:]) or 0


if __name__ == "__main__":
    sys.exit(main())
