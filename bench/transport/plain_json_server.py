#!/usr/bin/env python3
"""A plain JSON line server to compare the agent socket with: what a Python user would write.

Listens on the Unix socket path given as its argument; for every line a client sends it parses the
line with json.loads, checks the request's shape as the provider does (an object with an integer
"id" and a string "method") and writes one small JSON answer line. Serves connections one after
another until it is terminated.
"""

import json
import os
import socket
import sys


def answer(line):
    try:
        request = json.loads(line)
    except ValueError as error:
        return {"id": None, "ok": False, "error": {"code": "invalid_request", "message": f"invalid JSON request: {error}"}}
    if not isinstance(request, dict) or not isinstance(request.get("id"), int) or not isinstance(request.get("method"), str):
        return {"id": request.get("id") if isinstance(request, dict) else None, "ok": False,
                "error": {"code": "invalid_request", "message": "invalid JSON request"}}
    return {"id": request["id"], "ok": True, "result": {"method": request["method"]}}


def main():
    path = sys.argv[1]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path + ".binding")
    server.listen(4)
    # The path appears only once the socket listens, so a client that sees it can connect.
    os.rename(path + ".binding", path)
    while True:
        connection, _ = server.accept()
        with connection, connection.makefile("rb") as lines:
            for line in lines:
                connection.sendall(json.dumps(answer(line), separators=(",", ":")).encode() + b"\n")


if __name__ == "__main__":
    main()
