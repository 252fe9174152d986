"""What the web page's tests share: talvarc-web started on 127.0.0.1 (a free
port) and always stopped, users added through its command line, and an HTTP
client with its own cookies. Every wait is bounded."""
import http.client
import os
import re
import select
import signal
import subprocess
import tempfile
import time

START_TIMEOUT_S = 20


def read_line(proc, timeout_s, what):
    """The process's first stdout line within timeout_s, else an error."""
    deadline = time.monotonic() + timeout_s
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or proc.poll() is not None:
            raise RuntimeError(f"{what}: no first line within {timeout_s} s (exit {proc.poll()}): {data!r}")
        ready, _, _ = select.select([proc.stdout], [], [], left)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                continue
            data += chunk
    return data.split(b"\n", 1)[0].decode()


def stop(proc):
    """SIGTERM, then SIGKILL after 5 s; always reaped."""
    if proc is None:
        return
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)
    if proc.stdout is not None:
        proc.stdout.close()


class Web:
    """talvarc-web over the store of env's TALVIK_HOME."""

    def __init__(self, binary, env, extra=()):
        self.binary, self.env = binary, env
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", *extra], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = read_line(self.proc, START_TIMEOUT_S, "talvarc-web")
            m = re.match(r"talvarc-web: https?://127\.0\.0\.1:(\d+)/", line)
            if not m:
                raise RuntimeError(f"talvarc-web said: {line}")
            self.port = int(m.group(1))
        except BaseException:
            stop(self.proc)
            raise

    def stop(self):
        stop(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def admin(binary, env, *args, stdin=""):
    """talvarc-web's administration: (exit code, stdout, stderr)."""
    done = subprocess.run([binary, *args], env=env, input=stdin.encode(), capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def add_user(binary, env, login, role, password):
    code, out, err = admin(binary, env, "--add-user", login, "--role", role, stdin=password + "\n")
    if code != 0:
        raise RuntimeError(f"--add-user {login}: {code} {err}")


class Client:
    """One browser's worth of cookies over http.client (paths sent as given)."""

    def __init__(self, port, tls=None):
        self.port, self.tls = port, tls  # tls: an ssl.SSLContext for HTTPS
        self.cookies = {}

    def request(self, method, path, form=None, headers=None):
        conn = (http.client.HTTPSConnection("127.0.0.1", self.port, timeout=30, context=self.tls) if self.tls
                else http.client.HTTPConnection("127.0.0.1", self.port, timeout=30))
        try:
            h = dict(headers or {})
            body = None
            if form is not None:
                from urllib.parse import urlencode
                body = urlencode(form)
                h["Content-Type"] = "application/x-www-form-urlencoded"
            if self.cookies:
                h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
            conn.request(method, path, body=body, headers=h)
            resp = conn.getresponse()
            data = resp.read()
            for cookie in resp.msg.get_all("Set-Cookie") or []:
                name, value = cookie.split(";", 1)[0].split("=", 1)
                if value and "Max-Age=0" not in cookie:
                    self.cookies[name] = value
                else:
                    self.cookies.pop(name, None)
            utf8 = "utf-8" in (resp.msg.get("Content-Type") or "")
            return resp.status, resp.msg, data.decode("utf-8") if utf8 else data
        finally:
            conn.close()

    def csrf(self, page):
        m = re.search(r'name="csrf" value="([0-9a-f]{64})"', page)
        return m.group(1) if m else ""

    def login(self, login, password):
        status, _, page = self.request("GET", "/login")
        assert status == 200, status
        return self.request("POST", "/login", {"csrf": self.csrf(page), "login": login, "password": password})


def scratch_home(stem):
    home = tempfile.mkdtemp(prefix=f"{stem}-")
    os.makedirs(os.path.join(home, "arc"))
    env = dict(os.environ)
    env["TALVIK_HOME"] = home
    env.pop("TALVIK_DB", None)
    env.pop("XDG_CONFIG_HOME", None)
    env["HOME"] = home  # no operator's settings file
    env["LC_ALL"] = "C.UTF-8"
    return home, env
