#!/usr/bin/env python3
"""A stand-in for the web service, for tests only: HTTPS on loopback.

Every listener answers any GET or POST with the status in CONTROL/status (200 when absent)
and the bytes of CONTROL/body (empty when absent), and records what it received:
CONTROL/requests.log gets "METHOD PATH" per request, CONTROL/last_headers ("Name: value" lines)
and CONTROL/last_body the last request's headers and body. Each --listen CERT KEY opens one port on 127.0.0.1
(chosen by the system); the ports are written, one per line, to CONTROL/ports.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading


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
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        do_GET = answer
        do_POST = answer

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--control", required=True)
    ap.add_argument("--listen", nargs=2, action="append", metavar=("CERT", "KEY"), required=True)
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
    tmp = os.path.join(args.control, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("\n".join(map(str, ports)) + "\n")
    os.rename(tmp, os.path.join(args.control, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
