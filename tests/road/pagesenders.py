"""Boards of other machines sending a page unasked to a board that serves its share: each sender binds an
address of its own, sends one page frame and reads until the board closes the connection.

Reads "<address>" lines on standard input, each starting one sender from that address, and prints what
each saw: "sent <address>" once its page is sent, then "closed <address>" when the board closed the
connection, "data <address> <bytes>" for anything the board sent, or "error <address> <what>".

Usage: pagesenders.py <board address> <port> <page document>
"""
import socket
import struct
import sys
import threading

# A page frame: type 1 in the top four bits of its length word, then the page's tag and its document.
PAGE = 1


def frame(kind, body):
    return struct.pack("<I", kind << 28 | (4 + len(body))) + body


lock = threading.Lock()


def say(*words):
    with lock:
        print(*words, flush=True)


def send(address, board, page):
    try:
        with socket.socket() as s:
            s.bind((address, 0))
            s.connect(board)
            s.sendall(page)
            say("sent", address)
            while True:
                data = s.recv(65536)
                if not data:
                    say("closed", address)
                    return
                say("data", address, len(data))
    except OSError as e:
        say("error", address, repr(e))


def main():
    host, port, document = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(document, "rb") as f:
        page = frame(PAGE, b"P\0\0\0" + f.read())
    for line in sys.stdin:
        address = line.strip()
        if address:
            threading.Thread(target=send, args=(address, (host, port), page), daemon=True).start()


if __name__ == "__main__":
    main()
