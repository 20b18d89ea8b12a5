# The web page in a real browser: Debian's chromium, headless, driven through chromedriver,
# opens the page of a column-demo run on 127.0.0.1, sees the readings change tick by tick and
# the estimates beside them with their word, adds a note to the run that reaches the run's
# journal, stops the system with the page's button, sees the stop and its reason, reconnects
# after the
# demo is started again, and is refused without the token on an address that is not loopback
# (a network namespace of the test's own, joined to this one by a veth pair).
#
# browser_test.py DEMO MYTUNES WORK [SCREENSHOTS]
# COLUMN_WEB_SPEED (default 20) and COLUMN_WEB_RUN_S (seconds before the stop, default 1.5)
# let a longer run be photographed.
import csv
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

demo, mytunes, work = (os.path.abspath(a) for a in sys.argv[1:4])
shots = sys.argv[4] if len(sys.argv) > 4 else work
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.makedirs(shots, exist_ok=True)
procs = []
netns = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def folder(name, conf):
    path = os.path.join(work, name)
    os.makedirs(path, exist_ok=True)
    shutil.copy(mytunes, path)
    with open(os.path.join(path, "web.conf"), "w") as f:
        f.write(conf)
    return path


def start_demo(path, prefix=()):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    log = open(os.path.join(path, "demo.log"), "ab")
    speed = os.environ.get("COLUMN_WEB_SPEED", "20")
    p = subprocess.Popen(list(prefix) + [demo, "--start", "--speed", speed], cwd=path, env=env,
                         stdout=log, stderr=log)
    procs.append(p)
    return p


def stop_demo(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def wait_listening(host, port, prefix=()):
    for _ in range(200):
        probe = "import socket; socket.create_connection(('%s', %d), 0.2)" % (host, port)
        r = subprocess.run(list(prefix) + ["python3", "-c", probe], capture_output=True)
        if r.returncode == 0:
            return
        time.sleep(0.05)
    raise AssertionError("nothing listens on %s:%d" % (host, port))


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.add_argument("--headless=new")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--window-size=412,915")
    options.add_argument("--lang=ru")
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def text(driver, css):
    return driver.find_element(By.CSS_SELECTOR, css).text


def until(driver, what, seconds=20):
    try:
        return WebDriverWait(driver, seconds, 0.05).until(lambda d: what(d))
    except Exception:
        print("browser_test: the page's console:", driver.get_log("browser"), file=sys.stderr)
        print("browser_test: the page's text:", driver.find_element(By.TAG_NAME, "body").text,
              file=sys.stderr)
        raise


def updates(driver):
    return int(driver.execute_script("return Number(document.body.dataset.updates || 0)"))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    global netns
    port = free_port()
    here = folder("loopback", "listen = 127.0.0.1:%d\nallow_stop = yes\n" % port)
    run = start_demo(here)
    wait_listening("127.0.0.1", port)
    driver = browser()
    try:
        page = "http://127.0.0.1:%d/" % port
        driver.get(page)
        until(driver, lambda d: text(d, "#link") == "связь есть")
        until(driver, lambda d: text(d, "#running") == "Система работает")

        # Tick by tick: each update brings the tank's reading of that tick.
        tank, times, seen = [], [], updates(driver)
        deadline = time.time() + 30
        while len(set(tank)) < 4 and time.time() < deadline:
            until(driver, lambda d: updates(d) > seen)
            seen = updates(driver)
            tank.append(text(driver, "#rows tbody tr:nth-child(3) td.t"))
            times.append(text(driver, "#log_time"))
        check(len(set(tank)) >= 4, "the tank's reading did not change tick by tick: %s" % tank)
        check(len(set(times)) >= 3, "the log's time did not change: %s" % times)
        rows = [r.text for r in driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr")]
        check(rows[0].startswith("Дефлегм") and rows[4].startswith("спирт на вых."), rows)
        check(text(driver, "#takeoff") == "Жидклсть", text(driver, "#takeoff"))
        points = driver.execute_script("return series[2].length")
        check(points >= 4, "the chart holds %d points of the tank" % points)

        # The estimates, each with its word, or "—" where there is none (a cold head has no
        # strength); the volume is counted from the start; the pressure is the fixed one.
        check(driver.find_element(By.ID, "estimates").is_displayed(), "no estimates shown")
        for id, unit in (("strength_head", "%"), ("strength_tank", "%"), ("rate_l_per_h", "л/ч")):
            shown = text(driver, "#" + id)
            check(shown == "—" or re.fullmatch(r"\d+\.\d+ %s \(оценка\)" % unit, shown),
                  "%s shows %r" % (id, shown))
        check(re.fullmatch(r"\d+\.\d\d л \(оценка\)", text(driver, "#volume_l")),
              text(driver, "#volume_l"))
        check(text(driver, "#pressure") == "101.3 кПа (задано, не измерено)",
              text(driver, "#pressure"))
        # The sensor's pressure is labelled a measurement, and a strength gone off the curve
        # shows as none, not as a number (drawn from a state of the page's own making).
        drawn = driver.execute_script("""
            const e = Object.assign({}, lastState.estimates,
                                    {pressure_kpa: "99.9", pressure_measured: true});
            showEstimates(e);
            const pressure = $("pressure").textContent;
            showEstimates(Object.assign({}, e, {strength_head: null, strength_tank: "12.5"}));
            const shown = [pressure, $("strength_head").textContent,
                           $("strength_tank").textContent];
            showEstimates(lastState.estimates);
            return shown;""")
        check(drawn == ["99.9 кПа (измерено датчиком)", "—", "12.5 % (оценка)"], drawn)
        journal = max(glob.glob(os.path.join(here, "journal", "*.csv")))
        with open(journal, newline="") as f:
            last = list(csv.DictReader(f))[-1]
        if last["strength_head"] == "":
            check(text(driver, "#strength_head") == "—", "an absent strength shown as a number")

        # A note on the run: typed, added with the button, listed on the page with its time and
        # written into the run's journal as a row of its own.
        note = driver.find_element(By.ID, "note")
        check(note.get_attribute("placeholder") == "Заметка к прогону", "the note's field")
        check(text(driver, "#add_note") == "Добавить заметку", "the note's button")
        note.send_keys("головы отобраны, 0,3 л")
        driver.find_element(By.ID, "add_note").click()
        until(driver, lambda d: text(d, "#note_list li:first-child span") == "головы отобраны, 0,3 л")
        check(text(driver, "#note_result") == "Заметка добавлена", text(driver, "#note_result"))
        check(note.get_attribute("value") == "", "the note stayed in its field")
        check(re.fullmatch(r"0:\d\d:\d\d", text(driver, "#note_list li:first-child b")),
              text(driver, "#note_list li:first-child b"))
        # The journal writes on a thread of its own: its row may come a moment later.
        for _ in range(100):
            with open(journal, newline="") as f:
                rows = [r for r in csv.DictReader(f) if r["event"] == "note"]
            if rows:
                break
            time.sleep(0.05)
        check([r["note"] for r in rows] == ["головы отобраны, 0,3 л"],
              "the journal's notes: %s" % rows)

        # The emergency stop: asked for; refused, nothing happens.
        driver.find_element(By.ID, "Stop_sys_button").click()
        until(driver, lambda d: d.switch_to.alert).dismiss()
        seen = updates(driver)
        until(driver, lambda d: updates(d) > seen + 2)
        check(text(driver, "#running") == "Система работает", "stopped without a yes")
        # Confirmed: stopped, and shown with its reason.
        time.sleep(float(os.environ.get("COLUMN_WEB_RUN_S", "1.5")))
        driver.find_element(By.ID, "Stop_sys_button").click()
        alert = until(driver, lambda d: d.switch_to.alert)
        check(alert.text == "Остановить систему?", alert.text)
        alert.accept()
        until(driver, lambda d: d.find_element(By.ID, "stop").is_displayed())
        check(text(driver, "#stop_reason") == "Остановлено пользователем",
              text(driver, "#stop_reason"))
        check(text(driver, "#stop_from") == "остановлено с веб-страницы",
              text(driver, "#stop_from"))
        check(text(driver, "#running") == "Система остановлена", text(driver, "#running"))
        check("Остановлено пользователем" in text(driver, "#news"), text(driver, "#news"))
        # The chart follows to the stop: its last point is the run's time at the stop.
        last = driver.execute_script("return series[2][series[2].length - 1].x")
        run_s = driver.execute_script("return Number(lastState.run_s)")
        check(abs(last - run_s) <= 2, "the chart ends at %s s, the run at %s s" % (last, run_s))
        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(os.path.join(shots, "web-phone.png"))
        driver.execute_script("document.getElementById('rows').scrollIntoView()")
        driver.save_screenshot(os.path.join(shots, "web-phone-estimates.png"))
        driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
        driver.save_screenshot(os.path.join(shots, "web-phone-end.png"))
        driver.set_window_size(1280, 1330)
        time.sleep(0.5)
        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(os.path.join(shots, "web-desktop.png"))
        driver.set_window_size(412, 915)

        # The controller goes and comes back: the page says so and follows the new run.
        stop_demo(run)
        until(driver, lambda d: text(d, "#link").startswith("нет связи"))
        run = start_demo(here)
        until(driver, lambda d: text(d, "#link") == "связь есть", 30)
        until(driver, lambda d: text(d, "#running") == "Система работает", 30)
        seen = updates(driver)
        until(driver, lambda d: updates(d) > seen + 2)
        check(not driver.find_element(By.ID, "stop").is_displayed(), "the old stop still shown")
        first = driver.execute_script("return series[2][0].x")
        check(first == 0, "the new run's chart begins at %s s" % first)
        errors = [e for e in driver.get_log("browser") if e["source"] == "javascript"]
        check(not errors, "the page's script failed: %s" % errors)
        stop_demo(run)

        if os.geteuid() != 0:
            print("browser_test: not root, so no network namespace: the token is not tried")
            return 77
        # Elsewhere than loopback: the demo in a namespace of the test's own, on its veth's
        # address; the browser here is refused until it brings the token.
        tag = str(os.getpid() % 100000)
        netns = "colweb" + tag
        inner, outer = "cwb" + tag, "cwa" + tag
        net = "10.213.%d." % (os.getpid() % 250)
        for cmd in (["ip", "netns", "add", netns],
                    ["ip", "link", "add", outer, "type", "veth", "peer", "name", inner],
                    ["ip", "link", "set", inner, "netns", netns],
                    ["ip", "addr", "add", net + "1/30", "dev", outer],
                    ["ip", "link", "set", outer, "up"],
                    ["ip", "-n", netns, "addr", "add", net + "2/30", "dev", inner],
                    ["ip", "-n", netns, "link", "set", inner, "up"],
                    ["ip", "-n", netns, "link", "set", "lo", "up"]):
            subprocess.run(cmd, check=True)
        in_ns = ["ip", "netns", "exec", netns]
        there = folder("elsewhere", "listen = %s2:%d\n" % (net, port))
        run = start_demo(there, in_ns)
        wait_listening(net + "2", port)
        page = "http://%s2:%d/" % (net, port)
        driver.get(page)
        until(driver, lambda d: "Нужен ключ доступа" in d.find_element(By.TAG_NAME, "body").text)
        check(not driver.find_elements(By.ID, "rows"), "the page was served without the token")
        status = driver.execute_script(
            "return fetch('/state').then(r => r.status)")
        check(status == 401, "the state without the token: %s" % status)
        token_file = os.path.join(there, "web.token")
        check(oct(os.stat(token_file).st_mode & 0o777) == "0o600", "the token file's mode")
        token = open(token_file).read().strip()
        driver.get(page + "?token=" + token)
        until(driver, lambda d: text(d, "#link") == "связь есть")
        check(driver.current_url == page, "the token stayed in the address: " + driver.current_url)
        until(driver, lambda d: text(d, "#running") == "Система работает")
        # web.conf there does not allow the stop: no button.
        check(not driver.find_element(By.ID, "command").is_displayed(), "a stop not allowed shown")
        stop_demo(run)
        print("browser_test: passed")
        return 0
    finally:
        driver.quit()
        for p in procs:
            if p.poll() is None:
                stop_demo(p)
        if netns:
            subprocess.run(["ip", "netns", "del", netns])


sys.exit(main())
