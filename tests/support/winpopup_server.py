#!/usr/bin/python3
"""A WinPopup (SMB messenger) listener on 127.0.0.1 for the tests.

Prints its port on the first line, then one JSON line per message received:
{"sender": ..., "recipient": ..., "text": ...}. The text arrives in the DOS
code page (CP850) with CRLF line ends; it is printed decoded, with LF.
Answers NetBIOS session requests (port 139 style) and the three message
commands (start, text, end); with --deny every message start is refused with
NT_STATUS_ACCESS_DENIED.
"""
import json
import socket
import struct
import sys
import threading

SEND_START, SEND_END, SEND_TEXT = 0xD5, 0xD6, 0xD7
ACCESS_DENIED = 0xC0000022


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_packet(conn):
    head = read_exactly(conn, 4)
    if head is None:
        return None, None
    length = struct.unpack(">I", head)[0] & 0x1FFFF
    return head[0], read_exactly(conn, length)


def strings(data):
    """The 0x04-prefixed zero-terminated strings of a message start."""
    parts, i = [], 0
    while i < len(data) and data[i] == 0x04:
        end = data.index(b"\x00", i + 1)
        parts.append(data[i + 1:end].decode("cp850"))
        i = end + 1
    return parts


def reply(conn, request, status, words=b""):
    header = bytearray(request[:32])
    header[5:9] = struct.pack("<I", status)
    header[9] |= 0x80
    body = bytes([len(words) // 2]) + words + b"\x00\x00"
    packet = bytes(header) + body
    conn.sendall(struct.pack(">I", len(packet)) + packet)


def serve(conn, deny, lock):
    message = None
    with conn:
        while True:
            kind, packet = read_packet(conn)
            if packet is None:
                return
            if kind == 0x81:  # NetBIOS session request
                conn.sendall(b"\x82\x00\x00\x00")
                continue
            if kind != 0x00 or packet[:4] != b"\xffSMB":
                return
            command = packet[4]
            wct = packet[32]
            data = packet[32 + 1 + 2 * wct + 2:]
            if command == SEND_START:
                if deny:
                    reply(conn, packet, ACCESS_DENIED)
                    continue
                sender, recipient = (strings(data) + ["", ""])[:2]
                message = {"sender": sender, "recipient": recipient, "text": b""}
                reply(conn, packet, 0, struct.pack("<H", 1))
            elif command == SEND_TEXT and message is not None:
                length = struct.unpack("<H", data[1:3])[0]
                message["text"] += data[3:3 + length]
                reply(conn, packet, 0)
            elif command == SEND_END and message is not None:
                message["text"] = message["text"].decode("cp850").replace("\r\n", "\n")
                with lock:
                    print(json.dumps(message), flush=True)
                message = None
                reply(conn, packet, 0)
            else:
                reply(conn, packet, 0)


def main():
    deny = "--deny" in sys.argv
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, deny, lock), daemon=True).start()


if __name__ == "__main__":
    main()
