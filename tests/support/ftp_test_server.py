#!/usr/bin/python3
"""Loopback FTP server for the tests of the FTP client.

Serves one folder to one user on 127.0.0.1 and prints the chosen port as the
first line on standard output. Faults on request:
  --inject FILE      lines of FILE are added to every LIST reply (re-read each time)
  --throttle N       data transfers run at about N bytes per second
  --refuse CMD       answer 502 to EPSV or PASV (may be given twice)
  --log FILE         every command received is appended to FILE, one a line
                     (the argument of PASS is left out)
  --tls CERT         explicit FTP over TLS with the certificate and key in CERT
                     (PEM); TLS required on control and data connections; each
                     secured data connection logs "DATA-TLS reused=0|1"
  --implicit         with --tls: implicit TLS, encrypted from the first byte
  --late-data-tls    with --tls: pyftpdlib's own TLS_DTPHandler, which closes a
                     data connection whose client begins the handshake before
                     the transfer command (checked when the command comes,
                     waiting 0.1 s for such bytes);
                     ABOR drops a transfer still waiting for its connection
  --mlsd             offer MLST/MLSD (left out of FEAT otherwise); injected
                     lines are added to MLSD replies too
  --list-follows-links  LIST shows a link as what it leads to (no "l", no
                     " -> target"); MLSD does so always
  --no-unique        MLSD without the "unique" fact
  --resolve-cwd      after CWD through a link, PWD reports the folder the link
                     leads to (as servers do that keep the real path)
  --log-listings     with --log: every LIST and MLSD also logs
                     "LISTED <command> <folder>", the folder as its real path
                     relative to the root ("." for the root)
Names go to and from the disk as bytes (surrogateescape), so names that are
no UTF-8 keep their bytes both ways.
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
    parser.add_argument("--tls", default="")
    parser.add_argument("--mlsd", action="store_true")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--late-data-tls", action="store_true")
    parser.add_argument("--list-follows-links", action="store_true")
    parser.add_argument("--no-unique", action="store_true")
    parser.add_argument("--resolve-cwd", action="store_true")
    parser.add_argument("--log-listings", action="store_true")
    args = parser.parse_args()

    inject_file = args.inject
    real_root = os.path.realpath(args.root)

    def injected():
        if inject_file and os.path.exists(inject_file):
            with open(inject_file, "rb") as f:
                for raw in f.read().splitlines():
                    yield raw + b"\r\n"

    class InjectingFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in AbstractedFS.format_list(self, basedir, listing, ignore_err):
                yield line
            for line in injected():
                yield line

        def lstat(self, path):
            if args.list_follows_links:
                return AbstractedFS.stat(self, path)
            return AbstractedFS.lstat(self, path)

        def chdir(self, path):
            AbstractedFS.chdir(self, path)
            if args.resolve_cwd:
                real = os.path.relpath(os.path.realpath(path), real_root)
                self.cwd = "/" if real == "." or real.startswith("..") else "/" + real

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            for line in AbstractedFS.format_mlsx(self, basedir, listing, perms, facts, ignore_err):
                yield line
            for line in injected():
                yield line

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    refused = {c.upper() for c in args.refuse}

    log_file = args.log

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        def __init__(self, *a, **kw):
            base.__init__(self, *a, **kw)
            if args.no_unique:
                for facts in (self._current_facts, self._available_facts):
                    if "unique" in facts:
                        facts.remove("unique")

        def _log_listing(self, command, path):
            if log_file and args.log_listings:
                folder = os.path.relpath(os.path.realpath(path), real_root)
                with open(log_file, "a", encoding="utf-8", errors="replace") as f:
                    f.write("LISTED %s %s\n" % (command, folder))

        def pre_process_command(self, line, cmd, arg):
            if log_file:
                with open(log_file, "a", encoding="utf-8", errors="replace") as f:
                    f.write((cmd if cmd == "PASS" else line) + "\n")
            return base.pre_process_command(self, line, cmd, arg)

        def handle(self):
            if args.tls and args.implicit:
                self.secure_connection(self.ssl_context)
            return base.handle(self)

        def _late_tls(self, method, line):
            # A passive connection the client has opened is taken first, as
            # a quicker server would have done it.
            import select
            acceptor = self._dtp_acceptor
            if args.late_data_tls and self.data_channel is None and acceptor is not None:
                if select.select([acceptor.socket.fileno()], [], [], 0.1)[0]:
                    acceptor.handle_accept()
            channel = self.data_channel
            if args.late_data_tls and channel is not None and channel.spoke_first():
                channel.close()
                self.data_channel = None
            return method(self, line)

        def ftp_RETR(self, file):
            return self._late_tls(base.ftp_RETR, file)

        def ftp_STOR(self, file, mode="w"):
            return self._late_tls(base.ftp_STOR, file)

        def ftp_LIST(self, path):
            self._log_listing("LIST", path)
            return self._late_tls(base.ftp_LIST, path)

        def ftp_MLSD(self, path):
            self._log_listing("MLSD", path)
            return self._late_tls(base.ftp_MLSD, path)

        def ftp_ABOR(self, line):
            # pyftpdlib keeps a transfer that waits for its data connection
            # past ABOR and runs it on the next one.
            if args.late_data_tls:
                for queued in (self._out_dtp_queue, self._in_dtp_queue):
                    for item in queued or ():
                        if hasattr(item, "close"):
                            item.close()
                self._out_dtp_queue = None
                self._in_dtp_queue = None
            return base.ftp_ABOR(self, line)

        def ftp_EPSV(self, line):
            if "EPSV" in refused:
                self.respond("502 EPSV refused by the test server.")
                return
            return base.ftp_EPSV(self, line)

        def ftp_PASV(self, line):
            if "PASV" in refused:
                self.respond("502 PASV refused by the test server.")
                return
            return base.ftp_PASV(self, line)

    Handler.authorizer = authorizer
    Handler.abstracted_fs = InjectingFS
    Handler.banner = "Kivo test server ready."
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0.1
    Handler.unicode_errors = "surrogateescape"
    if not args.mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLST", "MLSD")}
    if args.tls:
        from OpenSSL import SSL
        from OpenSSL._util import lib as ssl_lib
        Handler.certfile = args.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = True
        # Sessions are kept so that data connections can resume them.
        Handler.ssl_context = None
        context = Handler.get_ssl_context()
        context.set_session_id(b"kivo-test")
        context.set_session_cache_mode(SSL.SESS_CACHE_SERVER)

        class LoggingTlsDtp(TLS_DTPHandler):
            # A client may begin the data connection's handshake before it
            # sends the transfer command; the stock handler closes such a
            # connection as soon as it is polled.
            def spoke_first(self):
                # The stock handler drops a data connection on which bytes
                # came before the transfer command as soon as it polls it.
                # That poll is done when the command comes, with a moment's
                # wait for bytes sent together with the command, so that the
                # order of events does not decide.
                import select
                return not self._initialized and bool(select.select([self.socket.fileno()], [], [], 0.1)[0])

            def readable(self):
                if args.late_data_tls:
                    return TLS_DTPHandler.readable(self)
                if self._ssl_accepting:
                    return True
                if not self._initialized and not self.receive:
                    return False
                return TLS_DTPHandler.readable(self)

            def handle_ssl_established(self):
                if log_file:
                    reused = ssl_lib.SSL_session_reused(self.socket._ssl)
                    with open(log_file, "a", encoding="utf-8") as f:
                        f.write("DATA-TLS reused=%d\n" % (1 if reused else 0))
                return TLS_DTPHandler.handle_ssl_established(self)
        Handler.dtp_handler = LoggingTlsDtp
    elif args.throttle > 0:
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
