#!/usr/bin/python3
"""A file server stand-in for the tests of the disc databases besides CDDB.

Usage: file_server.py CONFIG.json LOGDIR

Listens on 127.0.0.1 on an ephemeral port and prints "PORT <n>" on standard
output. A GET of /some/path answers with the bytes of ROOT/some/path (status
200), or 404 when there is no such file. Beside a file:
  <file>.status   a status code to answer with instead of 200 (the body is the file)
  <file>.once     a status code for the first request of the file only
  <file>.headers  extra header lines, one per line (e.g. "Retry-After: 1")
  <file>.cut      the answer declares 1000 bytes more than it sends and ends
Every request is recorded as LOGDIR/req-<k>.head (request line and headers)
with its arrival time (seconds, float) on the last line. The server stops by
itself after "max_requests" requests or "lifetime" seconds.

CONFIG keys: root (folder served), max_requests (default 50), lifetime (default 30 s)
"""
import json
import os
import socket
import sys
import threading
import time
import urllib.parse


def main():
    config = json.load(open(sys.argv[1]))
    logdir = sys.argv[2]
    root = os.path.realpath(config["root"])
    max_requests = config.get("max_requests", 50)
    lifetime = config.get("lifetime", 30)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.2)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    count = 0
    start = time.time()
    while count < max_requests and time.time() - start < lifetime:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        count += 1
        conn.settimeout(5)
        data = b""
        try:
            while b"\r\n\r\n" not in data and len(data) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        head = data.split(b"\r\n\r\n", 1)[0]
        with open(os.path.join(logdir, "req-%d.head" % count), "wb") as log:
            log.write(head + b"\r\n%.6f" % time.time())
        try:
            target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
        except IndexError:
            conn.close()
            continue
        path = urllib.parse.urlsplit(target).path
        file = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not file.startswith(root + os.sep) or not os.path.isfile(file):
            reply = b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found"
            conn.sendall(reply)
            conn.close()
            continue
        body = open(file, "rb").read()
        status = "200 OK"
        if os.path.exists(file + ".status"):
            code = open(file + ".status").read().strip()
            status = code + " Status"
        extra = b""
        once = os.path.exists(file + ".once")
        if once:
            status = open(file + ".once").read().strip() + " Status"
            os.unlink(file + ".once")
        if os.path.exists(file + ".headers"):
            for line in open(file + ".headers", "rb").read().splitlines():
                if line.strip():
                    extra += line.strip() + b"\r\n"
        length = len(body) + (1000 if os.path.exists(file + ".cut") else 0)
        reply = ("HTTP/1.1 %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n"
                 "Connection: close\r\n" % (status, length)).encode() + extra + b"\r\n" + body
        try:
            conn.sendall(reply)
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    main()
