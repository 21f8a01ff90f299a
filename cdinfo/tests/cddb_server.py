#!/usr/bin/python3
"""A CDDB server stand-in for the tests (protocol levels 5 and 6 over HTTP).

Level 5 answers and submissions are ISO-8859-1, level 6 UTF-8 (as a request's
"proto" and a submission's "Charset" header say).

Usage: cddb_server.py CONFIG.json LOGDIR

Listens on 127.0.0.1 on an ephemeral port and prints "PORT <n>" on standard
output. Every request is recorded byte for byte: LOGDIR/req-<k>.head holds the
request line and header lines as received, LOGDIR/req-<k>.body the body. The
server stops by itself after "max_requests" requests or "lifetime" seconds.

CONFIG keys (all optional):
  entries      [{category, discid, dtitle, xmcd: "line\\nline...", inexact_for: [ids]}]
  sites        ["host protocol port address lat long description", ...]
  submit_answer  answer line to an accepted submission
  override     [{match, status, body, delay, chunks, stall}]: the first whose
               "match" occurs in the request target answers instead, with
               the body exactly as given, sent in "chunks" pieces "delay"
               seconds apart, after "stall" seconds of silence
  proxy        true: act as a proxy that requires the absolute request form
  max_requests (default 20), lifetime (default 30 s)
"""
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

CATEGORIES = ["blues", "classical", "country", "data", "folk", "jazz", "misc",
              "newage", "reggae", "rock", "soundtrack"]


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


class Server:
    def __init__(self, config, logdir):
        self.config = config
        self.logdir = logdir
        self.count = 0

    # --- protocol ---------------------------------------------------------
    def cddb(self, query):
        params = {}
        for part in query.split("&"):
            if "=" in part:
                key, value = part.split("=", 1)
                params[key] = urllib.parse.unquote_plus(value, encoding=self.charset(query))
        hello = params.get("hello", "").split(" ")
        if len(hello) != 4 or not all(hello):
            return "409 No handshake\r\n"
        if params.get("proto") not in ("5", "6"):
            return "501 Illegal protocol level.\r\n"
        words = params.get("cmd", "").split()
        entries = self.config.get("entries", [])
        if words[:2] == ["cddb", "query"] and len(words) >= 4:
            disc = words[2]
            try:
                ntrks = int(words[3])
                offsets = [int(w) for w in words[4:]]
            except ValueError:
                return "500 Command syntax error\r\n"
            if len(offsets) != ntrks + 1:
                return "500 Command syntax error\r\n"
            exact = [e for e in entries if e["discid"] == disc]
            inexact = [e for e in entries if disc in e.get("inexact_for", [])]
            if len(exact) == 1:
                e = exact[0]
                return "200 %s %s %s\r\n" % (e["category"], e["discid"], e["dtitle"])
            if exact:
                return crlf(["210 Found exact matches, list follows (until terminating `.')"] +
                            ["%s %s %s" % (e["category"], e["discid"], e["dtitle"]) for e in exact] + ["."])
            if inexact:
                return crlf(["211 Found inexact matches, list follows (until terminating `.')"] +
                            ["%s %s %s" % (e["category"], e["discid"], e["dtitle"]) for e in inexact] + ["."])
            return "202 No match for disc ID %s.\r\n" % disc
        if words[:2] == ["cddb", "read"] and len(words) == 4:
            for e in entries:
                if e["category"] == words[2] and e["discid"] == words[3]:
                    return crlf(["210 %s %s CD database entry follows (until terminating `.')" % (words[2], words[3])] +
                                e["xmcd"].split("\n") + ["."])
            return "401 %s %s No such CD entry in database.\r\n" % (words[2], words[3])
        if words == ["sites"]:
            sites = self.config.get("sites", [])
            if not sites:
                return "401 No site information available.\r\n"
            return crlf(["210 OK, site information follows (until terminating `.')"] + sites + ["."])
        return "500 Unrecognized command.\r\n"

    @staticmethod
    def charset(query):
        return "utf-8" if "proto=6" in query.split("&") else "latin-1"

    def submit(self, headers, body):
        h = {k.lower(): v for k, v in headers}
        needed = ["category", "discid", "user-email", "submit-mode", "content-length"]
        if any(k not in h for k in needed):
            return "500 Missing required header information.\r\n"
        if h["category"] not in CATEGORIES or h["submit-mode"] not in ("test", "submit"):
            return "500 Invalid header information.\r\n"
        text = body.decode("utf-8" if h.get("charset", "").lower() == "utf-8" else "latin-1")
        if "DISCID=" + h["discid"] not in text or int(h["content-length"]) != len(body):
            return "500 Invalid DB submission: invalid DISCID.\r\n"
        return self.config.get("submit_answer", "200 OK, submission has been sent.") + "\r\n"

    # --- transport --------------------------------------------------------
    def handle(self, conn):
        conn.settimeout(10)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        head, rest = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = [tuple(x.strip() for x in l.split(":", 1)) for l in lines[1:] if ":" in l]
        length = 0
        for k, v in headers:
            if k.lower() == "content-length":
                length = int(v)
        while len(rest) < length:
            chunk = conn.recv(65536)
            if not chunk:
                break
            rest += chunk
        self.count += 1
        base = os.path.join(self.logdir, "req-%d" % self.count)
        with open(base + ".body", "wb") as f:
            f.write(rest)
        with open(base + ".head", "wb") as f:
            f.write(head + b"\r\n")

        method, target, _ = (lines[0].split(" ") + ["", "", ""])[:3]
        if self.config.get("proxy"):
            if not target.startswith("http://"):
                return self.send(conn, 400, "origin-form request to a proxy\r\n")
            target = "/" + target[len("http://"):].split("/", 1)[1]
        for o in self.config.get("override", []):
            if o["match"] in target:
                return self.send(conn, o.get("status", 200), o.get("body", ""), o.get("chunks", 1),
                                 o.get("delay", 0), o.get("stall", 0))
        path, _, query = target.partition("?")
        if method == "GET" and path == "/~cddb/cddb.cgi":
            return self.send(conn, 200, self.cddb(query), encoding=self.charset(query))
        if method == "POST" and path == "/~cddb/submit.cgi":
            return self.send(conn, 200, self.submit(headers, rest))
        return self.send(conn, 404, "Not found\r\n")

    def send(self, conn, status, body, chunks=1, delay=0, stall=0, encoding="latin-1"):
        payload = body.encode(encoding)
        reason = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found", 500: "Error"}.get(status, "X")
        head = "HTTP/1.0 %d %s\r\nContent-Type: text/plain\r\n" % (status, reason)
        if status == 302:
            head += "Location: http://127.0.0.1:9/elsewhere\r\n"
        conn.sendall((head + "\r\n").encode("latin-1"))
        time.sleep(stall)
        size = max(1, (len(payload) + chunks - 1) // max(1, chunks))
        try:
            for i in range(0, len(payload), size):
                if i and delay:
                    time.sleep(delay)
                conn.sendall(payload[i:i + size])
        except OSError:
            pass


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    server = Server(config, sys.argv[2])
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    deadline = time.time() + config.get("lifetime", 30)
    threading.Timer(config.get("lifetime", 30), lambda: os._exit(0)).start()
    while server.count < config.get("max_requests", 20) and time.time() < deadline:
        sock.settimeout(max(0.1, deadline - time.time()))
        try:
            conn, _ = sock.accept()
        except OSError:
            break
        try:
            server.handle(conn)
        except Exception as e:  # a broken request must not stop the stand-in
            sys.stderr.write("cddb_server: %r\n" % e)
        finally:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
    os._exit(0)


if __name__ == "__main__":
    main()
