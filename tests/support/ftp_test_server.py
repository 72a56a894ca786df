#!/usr/bin/python3
"""Loopback FTP server for the tests of the FTP client.

Serves one folder to one user on 127.0.0.1 and prints the chosen port as the
first line on standard output. Faults on request:
  --inject FILE      lines of FILE are added to every LIST reply (re-read each time)
  --throttle N       data transfers run at about N bytes per second
  --refuse CMD       answer 502 to EPSV or PASV (may be given twice)
  --log FILE         every command received is appended to FILE, one a line
                     (the argument of PASS is left out)
"""

import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--inject", default="")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--log", default="")
    args = parser.parse_args()

    inject_file = args.inject

    class InjectingFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in AbstractedFS.format_list(self, basedir, listing, ignore_err):
                yield line
            if inject_file and os.path.exists(inject_file):
                with open(inject_file, "rb") as f:
                    for raw in f.read().splitlines():
                        yield raw + b"\r\n"

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    refused = {c.upper() for c in args.refuse}

    log_file = args.log

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if log_file:
                with open(log_file, "a", encoding="utf-8", errors="replace") as f:
                    f.write((cmd if cmd == "PASS" else line) + "\n")
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_EPSV(self, line):
            if "EPSV" in refused:
                self.respond("502 EPSV refused by the test server.")
                return
            return FTPHandler.ftp_EPSV(self, line)

        def ftp_PASV(self, line):
            if "PASV" in refused:
                self.respond("502 PASV refused by the test server.")
                return
            return FTPHandler.ftp_PASV(self, line)

    Handler.authorizer = authorizer
    Handler.abstracted_fs = InjectingFS
    Handler.banner = "Kivo test server ready."
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0.1
    if args.throttle > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle
        Handler.dtp_handler = Throttled
    else:
        Handler.dtp_handler = DTPHandler

    # Quiet: the tests read only the port line.
    import logging
    logging.basicConfig(level=logging.ERROR)

    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
