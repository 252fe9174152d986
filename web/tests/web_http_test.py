#!/usr/bin/env python3
"""The web page's security rules over plain HTTP, against talvarc-web on
127.0.0.1 over a fresh store: no built-in user, every route behind the login,
the headers, the CSRF tokens, the lock-out, the roles, downloads only by what
the store names, the API's tokens, the audit trail."""
import argparse
import http.client
import os
import shutil
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_harness as wh  # noqa: E402

WEB = None
PASSWORDS = {"anna": "anna-operator-1", "vera": "vera-viewer-22", "olga": "olga-admin-333"}

# Every page behind the login, as a browser would ask for it.
SESSION_ROUTES = [
    ("GET", "/"), ("GET", "/?month=2011-03&q=x&sort=node"), ("GET", "/meter/40123"),
    ("GET", "/meter/40123?day=2011-03-02&month=2011-03"), ("GET", "/summary"), ("GET", "/summary/2011-03"),
    ("GET", "/attention"), ("GET", "/download/hourly/40123/2011-03-02.csv"), ("GET", "/download/daily/40123/2011-03.csv"),
    ("GET", "/download/summary/2011-03.txt"), ("GET", "/download/summary/2011-03.csv"),
    ("POST", "/attention/acknowledge"), ("GET", "/rounds"), ("POST", "/rounds/poll"), ("POST", "/logout"),
]
API_ROUTES = ["/api/meters", "/api/meters/40123/hourly?period=2011-03-02"]
TRAVERSALS = ["/download/../../etc/passwd", "/download/%2e%2e/%2e%2e/etc/passwd", "/static/../../etc/passwd",
              "/static/web.css/../../../etc/passwd", "/download/hourly/..%2F..%2Fetc%2Fpasswd/2011-03-02.csv",
              "/download/summary/..%2F..%2Fetc%2Fpasswd.txt", "/static/main.cpp", "/etc/passwd"]


class WebSecurityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home, cls.env = wh.scratch_home("talvik-web-http")
        code, out, _ = wh.admin(WEB, cls.env, "--list-users")
        cls.listed_before = (code, out)
        code, _, err = wh.admin(WEB, cls.env, "--add-user", "tom", "--role", "viewer", stdin="nine-char\n")
        cls.short = (code, err)
        code, _, err = wh.admin(WEB, cls.env, "--add-user", "tom", "--role", "chief", stdin="long-enough-1\n")
        cls.bad_role = (code, err)
        wh.add_user(WEB, cls.env, "anna", "operator", PASSWORDS["anna"])
        wh.add_user(WEB, cls.env, "vera", "viewer", PASSWORDS["vera"])
        wh.add_user(WEB, cls.env, "olga", "admin", PASSWORDS["olga"])
        cls.web = wh.Web(WEB, cls.env)

    @classmethod
    def tearDownClass(cls):
        cls.web.stop()
        shutil.rmtree(cls.home, ignore_errors=True)

    def client(self):
        return wh.Client(self.web.port)

    def session(self, login):
        c = self.client()
        status, headers, _ = c.login(login, PASSWORDS[login])
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/")
        return c

    def test_no_built_in_user_and_short_passwords_refused(self):
        self.assertEqual(self.listed_before[0], 0)
        self.assertIn("Пользователей нет", self.listed_before[1])
        self.assertEqual(self.short[0], 1)
        self.assertIn("пароль короче 10 символов", self.short[1])
        self.assertEqual(self.bad_role[0], 2)
        for login, password in [("admin", "admin"), ("admin", ""), ("root", "root"), ("tom", "nine-char")]:
            status, headers, _ = self.client().login(login, password)
            self.assertEqual(status, 401, login)
            self.assertNotIn("talvik_session", headers.get("Set-Cookie", ""))

    def test_every_route_without_a_session_goes_to_the_login(self):
        c = self.client()
        for method, path in SESSION_ROUTES:
            status, headers, _ = c.request(method, path, {} if method == "POST" else None)
            self.assertEqual((status, headers["Location"]), (303, "/login"), path)
        for path in API_ROUTES:
            status, headers, body = c.request("GET", path)
            self.assertEqual(status, 401, path)
            self.assertIn("application/json", headers["Content-Type"])
            self.assertIn("Authorization: Bearer", body)
        # A cookie nobody was given is no session.
        c.cookies["talvik_session"] = "0" * 64
        self.assertEqual(c.request("GET", "/")[0], 303)
        self.assertEqual(c.request("GET", "/login")[0], 200)
        self.assertEqual(c.request("GET", "/static/web.css")[0], 200)

    def test_headers_and_cookies(self):
        c = self.client()
        status, headers, page = c.request("GET", "/login")
        self.assertEqual(status, 200)
        login_cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", login_cookie)
        self.assertIn("SameSite=Strict", login_cookie)
        self.assertNotIn("Secure", login_cookie)  # plain HTTP on loopback
        self.assertNotIn("http://", page.replace('xmlns="http://www.w3.org/2000/svg"', ""))
        status, headers, _ = c.request("POST", "/login", {"csrf": c.csrf(page), "login": "anna", "password": PASSWORDS["anna"]})
        self.assertEqual(status, 303)
        cookie = [v for v in headers.get_all("Set-Cookie") if v.startswith("talvik_session=")][0]
        value = cookie.split(";")[0].split("=")[1]
        self.assertRegex(value, r"^[0-9a-f]{64}$")  # 32 random bytes
        for flag in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(flag, cookie)
        for path in ["/", "/summary/2011-03", "/attention", "/download/summary/2011-03.csv", "/login"]:
            status, headers, _ = c.request("GET", path)
            self.assertEqual(status, 200, path)
            self.assertEqual(headers["Content-Security-Policy"], "default-src 'self'", path)
            self.assertEqual(headers["X-Frame-Options"], "DENY", path)
            self.assertEqual(headers["Cache-Control"], "no-store", path)

    def test_a_form_without_its_csrf_token_is_refused(self):
        # The login form itself: the right password, no token or another's.
        for form in [{"login": "anna", "password": PASSWORDS["anna"]},
                     {"csrf": "1" * 64, "login": "anna", "password": PASSWORDS["anna"]}]:
            c = self.client()
            c.request("GET", "/login")
            status, headers, _ = c.request("POST", "/login", form)
            self.assertEqual(status, 403)
            self.assertNotIn("talvik_session", c.cookies)
        c = self.session("anna")
        _, _, page = c.request("GET", "/")
        token = c.csrf(page)
        self.assertTrue(token)
        for path in ["/attention/acknowledge", "/rounds/poll", "/logout"]:
            self.assertEqual(c.request("POST", path, {"key": "2011-03|40123|abnormal", "comment": "x"})[0], 403, path)
            self.assertEqual(c.request("POST", path, {"csrf": "0" * 64, "key": "k"})[0], 403, path)
        self.assertEqual(c.request("GET", "/")[0], 200)  # still logged in: the refused logout did nothing
        # With its token the form goes through to its own checks: no such item.
        self.assertEqual(c.request("POST", "/attention/acknowledge", {"csrf": token, "key": "2011-03|1|abnormal"})[0], 400)
        # A poll of a node the store does not hold is refused, and says why.
        status, _, body = c.request("POST", "/rounds/poll", {"csrf": token, "node": "Узел 9"})
        self.assertEqual(status, 400)
        self.assertIn("Опрос не заказан: узла \"Узел 9\" нет в базе или он выведен из обхода.", body.replace("&quot;", '"'))

    def test_a_viewer_cannot_acknowledge(self):
        c = self.session("vera")
        _, _, page = c.request("GET", "/attention")
        self.assertNotIn("/attention/acknowledge", page)  # no form offered
        status, _, body = c.request("POST", "/attention/acknowledge", {"csrf": c.csrf(page), "key": "2011-03|40123|abnormal"})
        self.assertEqual(status, 403)
        self.assertIn("Недостаточно прав", body)

    def test_downloads_only_by_what_the_store_names(self):
        c = self.session("anna")
        for path in TRAVERSALS:
            status, _, body = c.request("GET", path)
            self.assertEqual(status, 404, path)
            self.assertNotIn("root:", str(body))
        self.assertEqual(c.request("GET", "/download/hourly/40123/2011-03-02.csv")[0], 404)  # no such meter stored

    def test_the_sixth_login_is_refused_even_with_the_right_password(self):
        wh.add_user(WEB, self.env, "lena", "viewer", "lena-viewer-4444")
        c = self.client()
        for attempt in range(5):
            status, _, page = c.login("lena", f"wrong-{attempt}")
            self.assertEqual(status, 401, attempt)
            self.assertIn("Неверное имя пользователя или пароль", page)
        status, _, page = c.login("lena", "lena-viewer-4444")
        self.assertEqual(status, 429)
        self.assertIn("Слишком много неудачных попыток входа для «lena»: вход закрыт до", page)
        self.assertNotIn("talvik_session", c.cookies)
        # Another login is not held back by lena's.
        self.session("vera")
        db = sqlite3.connect(os.path.join(self.home, "talvik.sqlite"))
        try:
            rows = db.execute("SELECT event, count(*) FROM web_audit WHERE login = 'lena' GROUP BY event").fetchall()
            self.assertEqual(dict(rows), {"user_added": 1, "login_failed": 5, "login_locked": 1})
            trail = " ".join(str(r) for r in db.execute("SELECT * FROM web_audit").fetchall())
            for secret in list(PASSWORDS.values()) + ["lena-viewer-4444", "wrong-0"]:
                self.assertNotIn(secret, trail)
        finally:
            db.close()

    def test_logout_and_removal_end_the_session(self):
        c = self.session("anna")
        _, _, page = c.request("GET", "/")
        old = dict(c.cookies)
        status, headers, _ = c.request("POST", "/logout", {"csrf": c.csrf(page)})
        self.assertEqual((status, headers["Location"]), (303, "/login"))
        c.cookies = old
        self.assertEqual(c.request("GET", "/")[0], 303)
        wh.add_user(WEB, self.env, "ivan", "viewer", "ivan-viewer-55555")
        PASSWORDS["ivan"] = "ivan-viewer-55555"
        c = self.session("ivan")
        self.assertEqual(c.request("GET", "/")[0], 200)
        self.assertEqual(wh.admin(WEB, self.env, "--remove-user", "ivan")[0], 0)
        self.assertEqual(c.request("GET", "/")[0], 303)

    def test_api_tokens(self):
        code, token, _ = wh.admin(WEB, self.env, "--issue-token", "billing")
        self.assertEqual(code, 0)
        token = token.strip()
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        c = self.client()
        status, headers, body = c.request("GET", "/api/meters", headers={"Authorization": f"Bearer {token}"})
        self.assertEqual((status, body), (200, "[]"))
        self.assertEqual(c.request("GET", "/api/meters", headers={"Authorization": "Bearer " + "f" * 64})[0], 401)
        # A token reads the API only, not the pages.
        self.assertEqual(c.request("GET", "/", headers={"Authorization": f"Bearer {token}"})[0], 303)
        self.assertEqual(wh.admin(WEB, self.env, "--revoke-token", "billing")[0], 0)
        self.assertEqual(c.request("GET", "/api/meters", headers={"Authorization": f"Bearer {token}"})[0], 401)

    def test_cookies_only_over_https_behind_a_tls_proxy(self):
        with wh.Web(WEB, self.env, ["--secure-cookies"]) as web:
            c = wh.Client(web.port)
            status, headers, page = c.request("GET", "/login")
            self.assertIn("; Secure", headers["Set-Cookie"])
            status, headers, _ = c.request("POST", "/login", {"csrf": c.csrf(page), "login": "anna", "password": PASSWORDS["anna"]})
            self.assertEqual(status, 303)
            cookie = [v for v in headers.get_all("Set-Cookie") if v.startswith("talvik_session=")][0]
            self.assertIn("; Secure", cookie)
            self.assertIn("max-age=", headers["Strict-Transport-Security"])

    def test_https_by_the_server_itself_with_secure_cookies(self):
        # A throw-away self-signed certificate for 127.0.0.1, RSA and EC keys alike.
        keys = {"rsa": ["-newkey", "rsa:2048"], "ec": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]}
        for kind, newkey in keys.items():
            with self.subTest(kind):
                folder = tempfile.mkdtemp(prefix="talvik-web-tls-")
                try:
                    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
                    subprocess.run(["openssl", "req", "-x509", *newkey, "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                                   check=True, capture_output=True, timeout=60)
                    with wh.Web(WEB, self.env, ["--tls-cert", cert, "--tls-key", key]) as web:
                        tls = ssl.create_default_context(cafile=cert)  # this certificate only, name checked
                        c = wh.Client(web.port, tls)
                        status, headers, page = c.request("GET", "/login")
                        self.assertEqual(status, 200)
                        self.assertIn("; Secure", headers["Set-Cookie"])
                        self.assertIn("max-age=", headers["Strict-Transport-Security"])
                        status, headers, _ = c.request("POST", "/login", {"csrf": c.csrf(page), "login": "anna",
                                                                           "password": PASSWORDS["anna"]})
                        self.assertEqual(status, 303)
                        cookie = [v for v in headers.get_all("Set-Cookie") if v.startswith("talvik_session=")][0]
                        self.assertIn("; Secure", cookie)
                        self.assertIn("; HttpOnly", cookie)
                        self.assertEqual(c.request("GET", "/")[0], 200)
                        # Plain HTTP on the TLS port gets no page.
                        with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
                            wh.Client(web.port).request("GET", "/login")
                        # A client that does not trust the certificate does not get through.
                        with self.assertRaises(ssl.SSLError):
                            wh.Client(web.port, ssl.create_default_context()).request("GET", "/login")
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_a_tls_key_or_certificate_that_does_not_read_is_told(self):
        folder = tempfile.mkdtemp(prefix="talvik-web-tls-")
        try:
            cert = os.path.join(folder, "cert.pem")
            with open(cert, "w") as f:
                f.write("not a certificate\n")
            code, _, err = wh.admin(WEB, self.env, "--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", cert)
            self.assertNotEqual(code, 0)
            self.assertIn("сертификат или ключ TLS не в формате PEM", err)
            code, _, err = wh.admin(WEB, self.env, "--listen", "127.0.0.1:0", "--tls-cert", cert,
                                    "--tls-key", os.path.join(folder, "none.pem"))
            self.assertNotEqual(code, 0)
            self.assertIn("не читается сертификат или ключ TLS", err)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_bad_listen_address(self):
        for value in ["8080", "localhost:8080", "127.0.0.1:70000", "127.0.0.1:"]:
            self.assertEqual(wh.admin(WEB, self.env, "--listen", value)[0], 2, value)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True)
    args, rest = parser.parse_known_args()
    WEB = args.web
    unittest.main(argv=[sys.argv[0], "-v", *rest])
