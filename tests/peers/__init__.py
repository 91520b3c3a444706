"""Local servers that play the marketplace's side in tests and the demo.

Each role is a module of this package with a main(argv) function; run one as
    python3 -m peers <role> --addr 127.0.0.x --port N [role options]
Standard library only; cryptography goes through the openssl command line.
"""
