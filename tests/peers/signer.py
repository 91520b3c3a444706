"""Publishes an installer as the product does: its manifest and the
manifest's signature beside it.

  python3 -m peers signer --key KEY --version V FILE [--name NAME]
                          [--size N] [--sha256 HEX]

writes FILE.manifest (lines "file=", "version=", "size=", "sha256=", each
ended by "\\n") and FILE.manifest.sig (`openssl dgst -sha256 -sign KEY` of
the manifest). NAME is the name the installer is published under (FILE's
own name by default); --size and --sha256 override what FILE holds, for
manifests that lie.
"""
import argparse
import hashlib
import os
import subprocess


def manifest_text(path, version, name=None, size=None, sha256=None):
    with open(path, "rb") as f:
        data = f.read()
    return ("file=%s\nversion=%s\nsize=%d\nsha256=%s\n" % (
        name or os.path.basename(path), version,
        len(data) if size is None else size,
        hashlib.sha256(data).hexdigest() if sha256 is None else sha256)).encode("utf-8")


def sign(key, text, out):
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, "-out", out],
                   input=text, check=True, timeout=30)


def main(argv):
    p = argparse.ArgumentParser(description="publish an installer with its signed manifest")
    p.add_argument("file")
    p.add_argument("--key", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--name")
    p.add_argument("--size", type=int)
    p.add_argument("--sha256")
    args = p.parse_args(argv)
    text = manifest_text(args.file, args.version, args.name, args.size, args.sha256)
    with open(args.file + ".manifest", "wb") as f:
        f.write(text)
    sign(args.key, text, args.file + ".manifest.sig")
    return 0
