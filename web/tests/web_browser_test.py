#!/usr/bin/env python3
"""The web page in a real browser (Debian's headless chromium through
chromedriver) against talvarc-web on 127.0.0.1, over a store that real jobs
filled: talvarc-cli read the simulated meter (its built-in tables, a node
named <script>alert(1)</script>) over TCP on loopback. The figures expected
are worked out from the simulator's tables; the hourly report's cells and
talvarc-cli summary are read back beside them. Screenshots of the pages go to
--shots (the guide's pictures) or the test's own folder."""
import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_harness as wh  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

ARGS = None
NODE = "<script>alert(1)</script>"
DAY, MONTH = "2011-03-02", "2011-03"
PASSWORDS = {"anna": "anna-operator-1", "vera": "vera-viewer-22"}
JOB_TIMEOUT_S = 240


def expected_hourly():
    """The simulator's hourly archive of any day: M1 = 12 + hh/4 (three
    decimals, a flow channel of Gmax 50), T1 = 68 + hh/4 (two decimals)."""
    return [(f"{12 + hh / 4:.3f}", f"{68 + hh / 4:.2f}") for hh in range(24)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def report_hourly(arc):
    """M1 and T1 of the hourly report's rows "| hh: |", from the cp1251 file."""
    name = [n for n in os.listdir(arc) if n.endswith("_chas.txt")]
    assert len(name) == 1, name
    text = read(os.path.join(arc, name[0])).decode("cp1251")
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.split("|")]
        # The table's rows, not the abnormal list's ("| 05: | T1<"): "", "hh:", M1, M2, M3, M4, T1, ...
        if re.match(r"\d\d:$", cells[1] if len(cells) > 1 else "") and len(cells) > 17:
            rows.append((cells[2], cells[6]))
    return rows


class WebBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home, cls.env = wh.scratch_home("talvik-web-browser")
        cls.shots = ARGS.shots or os.path.join(cls.home, "shots")
        os.makedirs(cls.shots, exist_ok=True)
        cls.sim = cls.web = cls.driver = None
        try:
            cls.fill_store()
            wh.add_user(ARGS.web, cls.env, "anna", "operator", PASSWORDS["anna"])
            wh.add_user(ARGS.web, cls.env, "vera", "viewer", PASSWORDS["vera"])
            cls.web = wh.Web(ARGS.web, cls.env)
            cls.base = f"http://127.0.0.1:{cls.web.port}"
            cls.driver = cls.browser()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def fill_store(cls):
        cls.sim = subprocess.Popen([ARGS.metersim, "--tcp-listen", "0", "--print-line"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        line = wh.read_line(cls.sim, 10, "metersim")
        address = line.split()[1]
        assert address.startswith("127.0.0.1:"), line
        with open(os.path.join(cls.home, "gsm_csd.ini"), "w", encoding="utf-8") as f:
            f.write(f"[baza]\r\nkol_uzlov=1\r\nip_1={address}\r\nname_u1={NODE}\r\n")
        done = subprocess.run([ARGS.cli, "--node", "1", "--hourly", DAY, "--daily", MONTH, "--current", "--quiet"],
                              env=cls.env, capture_output=True, timeout=JOB_TIMEOUT_S)
        assert done.returncode == 0, done.stderr.decode()
        # The simulated meter stays up for the pollers of test_8 (stopped in tearDownClass).
        done = subprocess.run([ARGS.cli, "summary", MONTH, "--csv"], env=cls.env, capture_output=True, timeout=60)
        assert done.returncode == 0, done.stderr.decode()
        cls.cli_summary = done.stdout.decode()
        arc = os.path.join(cls.home, "arc")
        cls.cli_csv = read(os.path.join(arc, "svodka_2011_03.csv"))
        cls.cli_txt = read(os.path.join(arc, "svodka_2011_03.txt"))
        cls.report_rows = report_hourly(arc)

    @classmethod
    def browser(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,1000", "--lang=ru-RU",
                     f"--user-data-dir={os.path.join(cls.home, 'chromium')}"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium refuses root otherwise
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(30)
        driver.set_script_timeout(10)
        return driver

    @classmethod
    def tearDownClass(cls):
        if cls.driver is not None:
            cls.driver.quit()
        if cls.web is not None:
            cls.web.stop()
        wh.stop(cls.sim)
        shutil.rmtree(cls.home, ignore_errors=True)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(self.shots, f"web-{name}.png"))

    def no_alert(self):
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text

    def log_in(self, login):
        d = self.driver
        d.delete_all_cookies()
        d.get(self.base + "/login")
        d.find_element(By.ID, "login").send_keys(login)
        d.find_element(By.ID, "password").send_keys(PASSWORDS[login])
        d.find_element(By.ID, "enter").click()
        WebDriverWait(d, 15).until(lambda drv: drv.current_url == self.base + "/",
                                   message=f"{login} not logged in: {d.current_url}")
        d.find_element(By.CSS_SELECTOR, "header .who")

    def http(self, login):
        c = wh.Client(self.web.port)
        status, _, _ = c.login(login, PASSWORDS[login])
        self.assertEqual(status, 303)
        return c

    def test_1_without_a_session_every_page_is_the_login(self):
        d = self.driver
        d.delete_all_cookies()
        for path in ["/", f"/meter/40123?day={DAY}", f"/summary/{MONTH}", "/attention", "/rounds"]:
            d.get(self.base + path)
            self.assertEqual(d.current_url, self.base + "/login", path)
        d.get(self.base + "/login")
        self.shot("login")

    def test_2_the_fleet_shows_the_meter_and_its_node_as_text(self):
        self.log_in("anna")
        d = self.driver
        d.get(f"{self.base}/?month={MONTH}")
        rows = d.find_elements(By.CSS_SELECTOR, "#fleet tbody tr")
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0].find_element(By.CSS_SELECTOR, "td.serial").text, "40123")
        self.assertEqual(rows[0].find_element(By.CSS_SELECTOR, "td.node").text, NODE)
        self.no_alert()
        self.assertEqual(d.execute_script("return document.querySelectorAll('script:not([src])').length"), 0)
        # The filter box hides what does not match (our own script), the server does the same without it.
        box = d.find_element(By.ID, "filter")
        box.send_keys("99999")
        self.assertFalse(rows[0].is_displayed())
        box.clear()
        box.send_keys("401")
        self.assertTrue(rows[0].is_displayed())
        self.shot("fleet")

    def test_3_the_meter_page_shows_the_hourly_reports_cells_and_charts(self):
        # The report the job wrote says what the simulator's tables say.
        self.assertEqual(self.report_rows, expected_hourly())
        self.log_in("anna")
        d = self.driver
        d.get(f"{self.base}/meter/40123?day={DAY}&month={MONTH}")
        self.assertEqual(d.find_element(By.ID, "node").text, NODE)
        self.no_alert()
        heads = [th.text for th in d.find_elements(By.CSS_SELECTOR, "#hourly thead th")]
        m1, t1 = heads.index("M1, т/ч"), heads.index("T1, гр.С")
        page = []
        abnormal = []
        for hh, row in enumerate(d.find_elements(By.CSS_SELECTOR, "#hourly tbody tr")):
            cells = [c.text for c in row.find_elements(By.CSS_SELECTOR, "th, td")]
            page.append((cells[m1], cells[t1]))
            if "abnormal" in (row.get_attribute("class") or ""):
                abnormal.append(hh)
        self.assertEqual(page, expected_hourly())
        self.assertEqual(abnormal, [5, 17])  # the simulator's abnormal words at hh 5 and 17
        charts = d.find_elements(By.CSS_SELECTOR, "svg.chart")
        self.assertEqual(len(charts), 6)  # temperatures, flows, heat; hourly and daily
        first = charts[0]
        self.assertTrue(first.is_displayed())
        self.assertGreater(first.size["width"], 300)
        self.assertEqual(len(first.find_elements(By.CSS_SELECTOR, "polyline")), 2)  # T1 and T2, no gap
        self.assertEqual(len(first.find_elements(By.CSS_SELECTOR, "rect.abnormal")), 2)
        self.assertEqual(len(charts[3].find_elements(By.CSS_SELECTOR, "rect.abnormal")), 31)  # every day of March
        clock = d.find_element(By.ID, "clock").text
        self.assertIn("Расхождение", clock)
        # The simulator's current values: T1 70.5 and G1 12.5, at the decimals of their labels (2 and 3).
        current = {}
        for row in d.find_elements(By.CSS_SELECTOR, "#current tbody tr"):
            name, value, unit = [c.text for c in row.find_elements(By.CSS_SELECTOR, "th, td")]
            current[name] = (value, unit)
        self.assertEqual(current["T1"][0], "70.50")
        self.assertEqual(current["G1"][0], "12.500")
        kinds = sorted(r.find_element(By.CSS_SELECTOR, "td").text for r in d.find_elements(By.CSS_SELECTOR, "#jobs tbody tr"))
        self.assertEqual(kinds, ["Идентификация", "Суточный архив", "Текущие значения", "Часовой архив"])
        self.shot("meter")

    def test_4_the_summary_is_talvarc_cli_summary(self):
        c = self.http("vera")
        status, _, page = c.request("GET", f"/summary/{MONTH}")
        self.assertEqual(status, 200)
        report = html.unescape(re.search(r'<pre id="report">(.*?)</pre>', page, re.S).group(1))
        attention = html.unescape(re.search(r'<pre id="attention">(.*?)</pre>', page, re.S).group(1))
        self.assertEqual(report + "\n" + attention, self.cli_summary)
        self.assertEqual(c.request("GET", f"/download/summary/{MONTH}.csv")[2].encode(), self.cli_csv)
        self.assertEqual(c.request("GET", f"/download/summary/{MONTH}.txt")[2], self.cli_txt)
        # The PDF: the text file's pages as the report viewer makes them; its text read back is the report's.
        status, headers, pdf = c.request("GET", f"/download/summary/{MONTH}.pdf")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/pdf"))
        self.assertIn('filename="svodka_2011_03.pdf"', headers["Content-Disposition"])
        self.assertTrue(pdf.startswith(b"%PDF-"))
        text = subprocess.run(["pdftotext", "-layout", "-", "-"], input=pdf, capture_output=True, timeout=60,
                              check=True).stdout.decode()
        words = lambda t: " ".join(t.split())  # noqa: E731
        for line in self.cli_txt.decode("cp1251").splitlines():
            self.assertIn(words(line), words(text))
        # By hand: Q1 grows 900 counts a day and M1 30000 (the simulator's integrator rates), over the 31 days
        # of March: 27 900 and 930 000 counts, at the two decimals of their columns 279.000 Gcal and 9300.000 t.
        self.log_in("vera")
        d = self.driver
        d.get(f"{self.base}/summary/{MONTH}")
        cells = [td.text for td in d.find_elements(By.CSS_SELECTOR, "#summary tbody tr:first-child td")]
        self.assertEqual(cells[:4], [NODE, "40123", "Гкал", "279.000"])
        self.assertEqual(cells[6], "9300.000")
        self.no_alert()
        self.shot("summary")

    def test_5_an_operator_acknowledges_and_a_viewer_cannot(self):
        viewer = self.http("vera")
        _, _, page = viewer.request("GET", f"/attention?month={MONTH}")
        key = f"{MONTH}|40123|abnormal|2011-03-01 00:00"
        self.assertIn("НС в суточном архиве: T1&lt; P1&gt; G1&gt; (записей: 31)", page)
        self.assertNotIn("/attention/acknowledge", page)
        status, _, _ = viewer.request("POST", "/attention/acknowledge", {"csrf": viewer.csrf(page), "key": key})
        self.assertEqual(status, 403)

        # As many items as talvarc-cli summary lists under its table.
        items = [line for line in self.cli_summary.splitlines() if line.startswith("  Прибор 40123")]
        self.assertGreaterEqual(len(items), 1)
        self.log_in("anna")
        d = self.driver
        d.get(f"{self.base}/attention?month={MONTH}")
        rows = d.find_elements(By.CSS_SELECTOR, "#open tbody tr")
        self.assertEqual(len(rows), len(items))
        abnormal = [r for r in rows if "НС в суточном архиве" in r.text][0]
        abnormal.find_element(By.CSS_SELECTOR, "input[name=comment]").send_keys("НС T1< проверены, датчик заменен")
        abnormal.find_element(By.CSS_SELECTOR, "button").click()
        WebDriverWait(d, 10).until(lambda drv: drv.find_elements(By.CSS_SELECTOR, "#acknowledged tbody tr"),
                                   message=d.page_source)
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#open tbody tr")), len(items) - 1)
        done = d.find_elements(By.CSS_SELECTOR, "#acknowledged tbody tr")
        self.assertEqual(len(done), 1)
        self.assertIn("anna, 20", done[0].text)
        self.assertIn("НС T1< проверены, датчик заменен", done[0].text)
        self.shot("attention")

    def test_6_the_path_out_of_the_downloads_is_not_found(self):
        c = self.http("anna")
        for path in ["/download/../../etc/passwd", "/download/hourly/40123/../../../etc/passwd"]:
            status, _, body = c.request("GET", path)
            self.assertEqual(status, 404, path)
            self.assertNotIn("root:", body)
        self.assertEqual(c.request("GET", f"/download/hourly/40123/{DAY}.csv")[0], 200)

    def test_7_the_api_gives_what_talvarc_cli_history_json_gives(self):
        code, token, _ = wh.admin(ARGS.web, self.env, "--issue-token", "tools")
        self.assertEqual(code, 0)
        done = subprocess.run([ARGS.cli, "history", "--serial", "40123", "--hourly", DAY, "--json"], env=self.env,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        lines = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
        self.assertEqual(len(lines), 24)
        c = wh.Client(self.web.port)
        status, _, body = c.request("GET", f"/api/meters/40123/hourly?period={DAY}",
                                    headers={"Authorization": f"Bearer {token.strip()}"})
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), lines)
        t1 = lines[5]["values"]["T1"]  # 68 + 5/4, the simulator's hour 5
        self.assertEqual((t1["value"], t1["unit"], t1["ok"]), (69.25, "°C", True))

    def poll(self, round_name):
        """One poller of the shared round, reading the node's current values over TCP from the simulator."""
        done = subprocess.run([ARGS.cli, "poll", "--round", round_name, "--current", "--quiet"], env=self.env,
                              capture_output=True, timeout=JOB_TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def round_rows(self):
        return {r.find_element(By.CSS_SELECTOR, "td.name").text: r
                for r in self.driver.find_elements(By.CSS_SELECTOR, "#rounds > tbody > tr:not(.nodes)")}

    def test_8_an_operator_asks_for_a_poll_now_and_the_next_poller_takes_it(self):
        done = subprocess.run([ARGS.cli, "nodes", "import"], env=self.env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.poll("night")  # the night's round: every node read, the round ended

        viewer = self.http("vera")
        status, _, page = viewer.request("GET", "/rounds")
        self.assertEqual(status, 200)
        self.assertNotIn("/rounds/poll", page)
        self.assertEqual(viewer.request("POST", "/rounds/poll", {"csrf": viewer.csrf(page), "node": NODE})[0], 403)
        operator = self.http("anna")
        self.assertEqual(operator.request("POST", "/rounds/poll", {"node": NODE})[0], 403)  # no CSRF token

        self.log_in("anna")
        d = self.driver
        d.get(self.base + "/rounds")
        self.assertEqual(self.round_rows()["night"].find_element(By.CSS_SELECTOR, "td.done").text, "1")
        self.assertEqual(d.find_element(By.CSS_SELECTOR, "#ask-node option").text, NODE)
        d.find_element(By.ID, "ask-now").click()
        WebDriverWait(d, 10).until(lambda drv: drv.find_elements(By.ID, "notice"), message=d.page_source)
        self.no_alert()
        notice = d.find_element(By.ID, "notice").text
        asked = re.search(r"обход «(по запросу: .*?, anna)»", notice)
        self.assertIsNotNone(asked, notice)
        self.assertIn("Его возьмет следующий опрос talvarc-cli poll с этими заданиями", notice)
        self.assertIn(f"Опрос узла «{NODE}» заказан", notice)
        waiting = self.round_rows()[asked.group(1)]
        self.assertEqual(waiting.find_elements(By.CSS_SELECTOR, "td")[3].text, "идет")
        self.assertEqual(waiting.find_element(By.CSS_SELECTOR, "td.jobs").text, "identification current")
        self.shot("rounds")
        # Asked again before a poller came: the same request.
        d.find_element(By.ID, "ask-now").click()
        # The old page's notice goes stale as the new page comes: looked for again until it says so.
        WebDriverWait(d, 10, ignored_exceptions=[StaleElementReferenceException]).until(
            lambda drv: "уже заказан" in drv.find_element(By.ID, "notice").text, message=d.page_source)
        self.assertEqual(len([n for n in self.round_rows() if n.startswith("по запросу: ")]), 1)

        # The next poller of the job list (its own round done already) takes the asked node.
        self.poll("night")
        d.get(self.base + "/rounds")
        row = self.round_rows()[asked.group(1)]
        self.assertRegex(row.find_elements(By.CSS_SELECTOR, "td")[3].text, r"^20\d\d-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(row.find_element(By.CSS_SELECTOR, "td.done").text, "1")
        # On the audit trail: who asked, for which round.
        import sqlite3
        with sqlite3.connect(os.path.join(self.home, "talvik.sqlite")) as db:
            rows = db.execute("SELECT login, detail FROM web_audit WHERE event = 'poll_requested'").fetchall()
        self.assertEqual(rows, [("anna", asked.group(1))])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("--web", "--cli", "--metersim"):
        parser.add_argument(name, required=True)
    parser.add_argument("--shots")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])
