#!/usr/bin/python3
"""An FTP server for the transfer tests that stores every upload exactly as the bytes arrive,
whatever TYPE the client asked for, and logs the TYPE commands it receives.

Usage: raw_ftp_server.py PORT ROOT USER PASSWORD LOG
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class RawDTPHandler(DTPHandler):
    def enable_receiving(self, type, cmd):
        super().enable_receiving('i', cmd)


class LoggingHandler(FTPHandler):
    dtp_handler = RawDTPHandler

    def ftp_TYPE(self, line):
        with open(LOG, "a") as log:
            log.write("TYPE " + line + "\n")
        return super().ftp_TYPE(line)


if __name__ == "__main__":
    port, root, user, password, LOG = sys.argv[1:6]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmw")
    LoggingHandler.authorizer = authorizer
    FTPServer(("127.0.0.1", int(port)), LoggingHandler).serve_forever()
