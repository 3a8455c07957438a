#!/usr/bin/env python3
"""A small HTTP peer on loopback for the tests (standard library only).

Usage:
    http_server.py [--port N] [--root DIR] [--routes FILE] [--lifetime S] [--bind-wait S]

    --port N       Port on 127.0.0.1. 0 (the default) picks a free port. Either way the first
                   line on stdout is "PORT <n>", flushed once the server listens, so a test can
                   connect as soon as it has read it. Nothing else is written to stdout.
    --root DIR     Folder served under /file/<name>.
    --routes FILE  JSON object mapping a path to a scripted reply, e.g.
                       {"/lumetravod.php": {"status": 200, "body_file": "catalogue.xml"},
                        "/maillist.php?": {"body": "ok", "delay": 0.5,
                                           "headers": {"Content-Type": "text/plain"}}}
                   Keys: status (default 200), body (text) or body_file (relative to --root
                   or absolute), delay (seconds before the reply), headers (extra headers).
                   A key matches the path with its query first ("/maillist.php?" matches a
                   request for exactly that), then the path without it. The file is read again
                   on every request, so a test may rewrite it between requests.
    --lifetime S   Exit S seconds after it starts listening (default 300), so the server never
                   outlives a run.
                   It also exits when the process that started it goes away.
    --bind-wait S  With a fixed port in use, keep trying to bind for up to S seconds
                   (default 0). Lets tests that share one fixed port take turns.

Scripted routes come first; otherwise the path chooses the behaviour:
    /ok?body=TEXT&status=CODE  reply CODE (default 200) with TEXT (default "ok")
    /status/<code>?body=TEXT   reply <code> with TEXT (default "status <code>")
    /file/<name>               the file <name> under --root; 404 when missing
    /echo                      the raw request line and headers, exactly as received
    /log                       request lines seen so far, one per line (/log itself excluded)
    /silent                    accept, read the request and never answer
    /close                     read the request and close the connection without a reply
    /delay?seconds=S&body=TEXT wait S seconds, then reply 200 with TEXT
    /drip?bytes=N&interval=S   headers (Content-Length N), then one byte every S seconds;
                               the bytes are "abc...z" repeated
    /reset?body=TEXT           headers announcing twice TEXT's length, TEXT, then a reset (RST)
    /stall?body=TEXT           headers announcing twice TEXT's length, TEXT, then silence
    /endless                   headers without a length, then bytes ("x") without end
Anything else gets 404 with the body "not found".

Replies are HTTP/1.0 and close the connection. Every request line is recorded for /log.
"""

import argparse
import errno
import json
import mimetypes
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit


class _RecordingReader:
    """Wraps the request stream and keeps every byte read through it (for /echo)."""

    def __init__(self, inner):
        self._inner = inner
        self.seen = bytearray()

    def readline(self, *args):
        line = self._inner.readline(*args)
        self.seen += line
        return line

    def read(self, *args):
        data = self._inner.read(*args)
        self.seen += data
        return data

    def __getattr__(self, name):
        return getattr(self._inner, name)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "TestPeer/1.0"
    sys_version = ""

    def setup(self):
        super().setup()
        self.rfile = _RecordingReader(self.rfile)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    # -- helpers -----------------------------------------------------------------------------

    def _reply(self, status, body, headers=None, content_type="text/plain; charset=utf-8"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        extra = dict(headers or {})
        if not any(k.lower() == "content-type" for k in extra):
            extra["Content-Type"] = content_type
        for name, value in extra.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def _wait_for_peer_to_leave(self):
        # Blocks until the client closes its side (or the server's lifetime ends the process).
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass

    def _route(self, target):
        path_file = self.server.routes_file
        if not path_file:
            return None
        try:
            with open(path_file, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            return None
        if target in routes:
            return routes[target]
        return routes.get(urlsplit(target).path)

    def _file_path(self, name):
        root = self.server.root
        if not root:
            return None
        full = os.path.realpath(os.path.join(root, name))
        if os.path.commonpath([full, os.path.realpath(root)]) != os.path.realpath(root):
            return None
        return full if os.path.isfile(full) else None

    # -- requests ----------------------------------------------------------------------------

    def do_GET(self):
        target = self.path
        parts = urlsplit(target)
        path = parts.path
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        if path != "/log":
            self.server.record(self.requestline)

        route = self._route(target)
        if route is not None:
            return self._scripted(route)

        if path == "/ok":
            return self._reply(int(query.get("status", "200")), query.get("body", "ok"))
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            return self._reply(code, query.get("body", "status %d" % code))
        if path.startswith("/file/"):
            full = self._file_path(unquote(path[len("/file/"):]))
            if full is None:
                return self._reply(404, "not found")
            with open(full, "rb") as f:
                data = f.read()
            ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
            return self._reply(200, data, content_type=ctype)
        if path == "/echo":
            return self._reply(200, bytes(self.rfile.seen))
        if path == "/log":
            return self._reply(200, "".join(line + "\n" for line in self.server.seen()))
        if path == "/silent":
            return self._wait_for_peer_to_leave()
        if path == "/close":
            self.close_connection = True
            return None
        if path == "/delay":
            time.sleep(float(query.get("seconds", "1")))
            return self._reply(200, query.get("body", "ok"))
        if path == "/drip":
            return self._drip(int(query.get("bytes", "10")), float(query.get("interval", "0.1")))
        if path == "/reset":
            return self._reset(query.get("body", "half").encode("utf-8"))
        if path == "/stall":
            self._half_reply(query.get("body", "half").encode("utf-8"))
            return self._wait_for_peer_to_leave()
        if path == "/endless":
            return self._endless()
        return self._reply(404, "not found")

    def _scripted(self, route):
        delay = float(route.get("delay", 0))
        if delay > 0:
            time.sleep(delay)
        if "body_file" in route:
            name = route["body_file"]
            full = name if os.path.isabs(name) else os.path.join(self.server.root or ".", name)
            with open(full, "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "")
        self._reply(int(route.get("status", 200)), body, route.get("headers"))

    def _drip(self, count, interval):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(count))
        self.end_headers()
        self.wfile.flush()
        try:
            for i in range(count):
                time.sleep(interval)
                self.wfile.write(bytes([ord("a") + i % 26]))
                self.wfile.flush()
        except OSError:
            pass

    def _half_reply(self, half):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(2 * len(half)))
        self.end_headers()
        self.wfile.write(half)
        self.wfile.flush()

    def _endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        chunk = b"x" * 65536
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass

    def _reset(self, half):
        self._half_reply(half)
        # Give the client time to take in what was sent before the reset discards it.
        time.sleep(0.3)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # Closing here, before the server's orderly shutdown would send a FIN, makes it a reset.
        self.connection.close()
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, root, routes_file):
        self.root = root
        self.routes_file = routes_file
        self._lock = threading.Lock()
        self._seen = []
        super().__init__(address, Handler)

    def record(self, line):
        with self._lock:
            self._seen.append(line)

    def seen(self):
        with self._lock:
            return list(self._seen)


def _bind(port, root, routes, bind_wait, parent):
    give_up = time.monotonic() + bind_wait
    while True:
        try:
            return Server(("127.0.0.1", port), root, routes)
        except OSError as e:
            if e.errno != errno.EADDRINUSE or time.monotonic() >= give_up or os.getppid() != parent:
                raise
            time.sleep(0.1)


def _watch(lifetime, parent):
    end = time.monotonic() + lifetime
    while time.monotonic() < end and os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="HTTP peer on loopback for the tests.")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", default="")
    parser.add_argument("--routes", default="")
    parser.add_argument("--lifetime", type=float, default=300.0)
    parser.add_argument("--bind-wait", type=float, default=0.0)
    args = parser.parse_args()

    parent = os.getppid()
    server = _bind(args.port, os.path.abspath(args.root) if args.root else "",
                   os.path.abspath(args.routes) if args.routes else "", args.bind_wait, parent)
    # The lifetime counts from the moment the server listens.
    threading.Thread(target=_watch, args=(args.lifetime, parent), daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
