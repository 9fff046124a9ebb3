#!/usr/bin/python3
"""A small HTTP server for the transfer tests, on 127.0.0.1 only.

Usage: http_server.py PORT
  /feed.xml      200 with a feed, and a cookie
  /cookie.xml    200 when the cookie from /feed.xml comes back, else 403
  /empty         204 with no body
  /moved         301 to /feed.xml
  /missing       404
  /broken        500
  /hang          nothing at all for minutes
  /silent        the headers of a long answer, then nothing for minutes
  /slow          the feed, a few bytes at a time over some seconds
  /authorizations  every Authorization header received so far, one a line
  /requests      the path of every request received so far, one a line
  /page.html     a page whose script reads /feed.xml from its own site into the title
Media files, for asking a URL what it holds (HEAD, or a GET of the range bytes=0-0):
  /media/episode.mp3      12345 bytes of audio/mpeg; HEAD and ranges answered
  /nohead/episode.m4a     54321 bytes of audio/x-m4a; HEAD refused with 405
  /norange/episode.mp3    70000 bytes of audio/mpeg; HEAD refused, the range ignored
  /redirect/episode.mp3   302 to /media/episode.mp3
"""
import http.server
import sys
import time

AUTHORIZATIONS = []
REQUESTS = []

FEED = (b'<?xml version="1.0" encoding="UTF-8"?>\r\n<rss version="2.0"><channel><title>Served</title>'
        b'<link>http://127.0.0.1/</link><description>From the test server</description>'
        b'<item><title>One</title></item></channel></rss>\r\n')

PAGE = (b'<html><head><title>remote</title></head><body><script>'
        b'var request = new XMLHttpRequest(); request.open("GET", "/feed.xml", false);'
        b'request.send(); document.title = "remote read " + request.status;'
        b'</script></body></html>')

MEDIA = {
    "/media/episode.mp3": (12345, "audio/mpeg"),
    "/nohead/episode.m4a": (54321, "audio/x-m4a"),
    "/norange/episode.mp3": (70000, "audio/mpeg"),
}
MEDIA_PREFIXES = ("/media/", "/nohead/", "/norange/", "/redirect/")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith(MEDIA_PREFIXES):
            return self.media(head=False)
        agent = self.headers.get("User-Agent", "")
        REQUESTS.append(self.path)
        if "Authorization" in self.headers:
            AUTHORIZATIONS.append(self.headers["Authorization"])
        if self.path == "/feed.xml":
            self.answer(200, FEED, [("Content-Type", "application/rss+xml"),
                                    ("Set-Cookie", "session=abc123; Path=/"),
                                    ("X-Seen-Agent", agent)])
        elif self.path == "/cookie.xml":
            ok = "session=abc123" in self.headers.get("Cookie", "")
            self.answer(200 if ok else 403, FEED if ok else b"no cookie")
        elif self.path == "/headers":
            text = "\n".join(f"{k}: {v}" for k, v in self.headers.items()).encode()
            self.answer(200, text)
        elif self.path == "/empty":
            self.answer(204)
        elif self.path == "/moved":
            self.answer(301, b"", [("Location", "/feed.xml")])
        elif self.path == "/hang":
            time.sleep(600)
        elif self.path == "/silent":
            self.send_response(200)
            self.send_header("Content-Length", str(len(FEED)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(600)
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(FEED)))
            self.end_headers()
            for at in range(0, len(FEED), 16):
                self.wfile.write(FEED[at:at + 16])
                self.wfile.flush()
                time.sleep(0.25)
        elif self.path == "/page.html":
            self.answer(200, PAGE, [("Content-Type", "text/html")])
        elif self.path == "/requests":
            self.answer(200, "".join(p + "\n" for p in REQUESTS).encode())
        elif self.path == "/authorizations":
            self.answer(200, "".join(a + "\n" for a in AUTHORIZATIONS).encode())
        elif self.path == "/missing":
            self.answer(404, b"not here")
        else:
            self.answer(500, b"broken")

    def do_HEAD(self):
        if self.path.startswith(MEDIA_PREFIXES):
            return self.media(head=True)
        self.answer(405)

    def media(self, head):
        if self.path == "/redirect/episode.mp3":
            return self.answer(302, b"", [("Location", "/media/episode.mp3")])
        if self.path not in MEDIA:
            return self.answer(404)
        size, kind = MEDIA[self.path]
        if head and not self.path.startswith("/media/"):
            return self.answer(405)
        ranged = self.headers.get("Range") == "bytes=0-0" and not self.path.startswith("/norange/")
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", kind)
        if ranged:
            self.send_header("Content-Range", f"bytes 0-0/{size}")
        self.send_header("Content-Length", "1" if ranged else str(size))
        self.end_headers()
        if not head:
            try:
                self.wfile.write(b"\0" if ranged else b"\0" * size)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.serve_forever()
