# A small HTTP server for the alerts' tests: it records every request it gets (path, headers,
# body) as one JSON line in the file named first, answers the first N requests (the second
# argument) with 500 and the rest with 200, and prints its port once it listens.
import http.server
import json
import sys

record, failures = sys.argv[1], int(sys.argv[2])
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global count
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"path": self.path, "headers": dict(self.headers.items()),
                                  "body": body}, ensure_ascii=False) + "\n")
        count += 1
        status = 500 if count <= failures else 200
        self.send_response(status)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
