#!/usr/bin/env python3
"""A stand-in for the web service, for tests only: HTTPS on loopback.

Every listener answers any GET or POST with the status in CONTROL/status (200 when absent)
and the bytes of CONTROL/body (empty when absent), and records what it received:
CONTROL/requests.log gets "METHOD PATH" per request, CONTROL/last_headers ("Name: value" lines)
and CONTROL/last_body the last request's headers and body. Each --listen CERT KEY opens one port on 127.0.0.1
(chosen by the system); the ports are written, one per line, to CONTROL/ports.

Two ways of being slow, for the client's deadline:
- while CONTROL/drip holds a number of milliseconds, the body is sent one byte at a time with
  that pause before each byte (the headers go at once, with the full Content-Length); when the
  last byte is out or the client has gone, "sent N of M" is appended to CONTROL/drip.log;
- --stall adds one more port (written last to CONTROL/ports) that accepts connections and never
  sends or reads anything; each accepted connection appends a line to CONTROL/stall.log.
"""
import argparse
import http.server
import os
import socket
import ssl
import sys
import threading
import time


def make_handler(control):
    lock = threading.Lock()

    def read(name, default):
        try:
            with open(os.path.join(control, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return default

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            with lock:
                with open(os.path.join(control, "last_headers"), "wb") as f:
                    f.write("".join(f"{k}: {v}\n" for k, v in self.headers.items()).encode())
                with open(os.path.join(control, "last_body"), "wb") as f:
                    f.write(body)
                with open(os.path.join(control, "requests.log"), "a") as f:
                    f.write(f"{self.command} {self.path}\n")
                status = int(read("status", b"200").strip() or b"200")
                reply = read("body", b"")
                drip = read("drip", b"").strip()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            if not drip:
                self.wfile.write(reply)
                return
            self.wfile.flush()
            sent = 0
            try:
                for i in range(len(reply)):
                    time.sleep(int(drip) / 1000)
                    self.wfile.write(reply[i:i + 1])
                    self.wfile.flush()
                    sent += 1
            except OSError:
                self.close_connection = True
            with lock:
                with open(os.path.join(control, "drip.log"), "a") as f:
                    f.write(f"sent {sent} of {len(reply)}\n")

        do_GET = answer
        do_POST = answer

    return Handler


def stall(control):
    """Accepts connections and holds them open without a word, until the process ends."""
    listener = socket.create_server(("127.0.0.1", 0))
    held = []

    def accept():
        while True:
            conn, _ = listener.accept()
            held.append(conn)
            with open(os.path.join(control, "stall.log"), "a") as f:
                f.write("accepted\n")

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--control", required=True)
    ap.add_argument("--listen", nargs=2, action="append", metavar=("CERT", "KEY"), required=True)
    ap.add_argument("--stall", action="store_true")
    args = ap.parse_args()
    handler = make_handler(args.control)
    ports = []
    for cert, key in args.listen:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        server.daemon_threads = True
        ports.append(server.server_address[1])
        threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.stall:
        ports.append(stall(args.control))
    tmp = os.path.join(args.control, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("\n".join(map(str, ports)) + "\n")
    os.rename(tmp, os.path.join(args.control, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
