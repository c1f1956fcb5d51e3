#!/usr/bin/env python3
"""Drives the cloud dashboard in headless Chromium (Debian's chromium, chromium-driver and
python3-selenium) against a cloud the calling test has started and fed.

usage: browser_check.py EXPECTED_JSON SCREENSHOT_DIR

EXPECTED_JSON holds the cloud's url, the owner's e-mail and password, an account the dashboard
must refuse, and per shop the Today figures its own z-report gives. Exits 0 when every check
passes, 77 (skipped) when Chromium, its driver or Selenium is missing, 1 otherwise.
"""

import csv
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.request

SKIP = 77
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def skip(reason):
    print("skipped: " + reason + " (scripts/setup installs chromium, chromium-driver and python3-selenium)")
    sys.exit(SKIP)


if not os.path.exists(CHROMIUM):
    skip("chromium is not installed")
if not os.path.exists(DRIVER):
    skip("chromedriver is not installed")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ready
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def browser(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1366,768"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1,
                            "mobile": width < 600})


def wait_loaded(driver, page):
    # dashboard.js marks the body once a page has drawn its figures.
    WebDriverWait(driver, 20).until(
        lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-loaded") == page)


def shot(driver, folder, name):
    width = driver.execute_script("return window.innerWidth")
    scroll = driver.execute_script("return document.documentElement.scrollWidth")
    check(scroll <= width, name + ": the page scrolls sideways (" + str(scroll) + " > " + str(width) + ")")
    path = os.path.join(folder, name + ".png")
    driver.save_screenshot(path)
    print("screenshot " + path)


def table_rows(driver, table):
    rows = []
    for row in driver.find_elements(By.CSS_SELECTOR, "#" + table + " tbody tr"):
        rows.append([cell.get_attribute("textContent").strip() for cell in row.find_elements(By.TAG_NAME, "td")])
    return rows


def money_value(text):
    digits = "".join(ch for ch in text if ch.isdigit() or ch in ".-")
    return float(digits)


def sign_in(driver, email, password):
    WebDriverWait(driver, 20).until(ready.visibility_of_element_located((By.ID, "sign-in-form")))
    driver.find_element(By.ID, "email").clear()
    driver.find_element(By.ID, "email").send_keys(email)
    driver.find_element(By.ID, "password").clear()
    driver.find_element(By.ID, "password").send_keys(password)
    driver.find_element(By.ID, "sign-in-button").click()


def main():
    expected = json.load(open(sys.argv[1]))
    shots = sys.argv[2]
    url = expected["url"]

    page = urllib.request.urlopen(url + "/")
    policy = page.headers.get("Content-Security-Policy", "")
    check("default-src 'self'" in policy and "frame-ancestors 'none'" in policy,
          "the page's Content-Security-Policy: " + policy)

    profile = tempfile.mkdtemp(prefix="orvanta-chromium-")
    downloads = tempfile.mkdtemp(prefix="orvanta-downloads-")
    driver = browser(profile, downloads)
    try:
        viewport(driver, 1366, 768)
        driver.get(url + "/")
        shot(driver, shots, "sign-in-1366x768")

        refused = expected["refused"]
        sign_in(driver, refused["email"], refused["password"])
        error = WebDriverWait(driver, 20).until(ready.visibility_of_element_located((By.ID, "sign-in-error")))
        check("administrators" in error.text, "a supervisor's sign-in: " + error.text)
        check(not driver.find_element(By.ID, "app").is_displayed(), "the supervisor reached the pages")

        sign_in(driver, expected["email"], expected["password"])
        wait_loaded(driver, "today")
        check(driver.execute_script("return document.cookie") == "", "the session cookie is readable by script")
        rows = {row[0]: row for row in table_rows(driver, "today-table")}
        for shop in expected["shops"]:
            row = rows.get(shop["name"])
            check(row is not None, "Today has no row for " + shop["name"])
            if row is None:
                continue
            for column, key in ((1, "sales"), (2, "total"), (4, "refunds"), (5, "net")):
                check(row[column] == shop[key],
                      shop["name"] + " " + key + ": the page shows " + row[column] + ", its z-report " + shop[key])
        shot(driver, shots, "today-1366x768-light")

        driver.get(url + "/#sales")
        wait_loaded(driver, "sales")
        time.sleep(0.3)  # the chart draws on the next frame
        shot(driver, shots, "sales-1366x768-light")
        table = table_rows(driver, "sales-table")
        for name in os.listdir(downloads):
            os.remove(os.path.join(downloads, name))
        driver.find_element(By.ID, "csv-link").click()
        deadline = time.time() + 20
        files = []
        while time.time() < deadline:
            files = [f for f in os.listdir(downloads) if f.endswith(".csv")]
            if files:
                break
            time.sleep(0.2)
        check(len(files) == 1, "the CSV download did not arrive: " + str(os.listdir(downloads)))
        if files:
            with open(os.path.join(downloads, files[0]), newline="", encoding="utf-8") as handle:
                lines = list(csv.reader(handle))
            check(lines[0] == ["Day", "Shop", "Sales", "Total", "Average sale", "Refunds", "Net"],
                  "CSV header " + str(lines[0]))
            check(len(lines) - 1 == len(table), "CSV rows %d, table rows %d" % (len(lines) - 1, len(table)))
            for csv_row, shown in zip(lines[1:], table):
                same = (csv_row[0] == shown[0] and csv_row[1] == shown[1] and csv_row[2] == shown[2]
                        and all(abs(float(csv_row[i]) - money_value(shown[i])) < 0.005 for i in range(3, 7)))
                check(same, "CSV row " + str(csv_row) + " against the table's " + str(shown))

        driver.get(url + "/#shops")
        wait_loaded(driver, "shops")
        shot(driver, shots, "shops-1366x768-light")

        driver.find_element(By.ID, "theme-toggle").click()
        driver.get(url + "/#today")
        wait_loaded(driver, "today")
        check(driver.execute_script("return document.documentElement.dataset.theme") == "dark", "dark mode")
        shot(driver, shots, "today-1366x768-dark")
        driver.get(url + "/#sales")
        wait_loaded(driver, "sales")
        time.sleep(0.3)
        shot(driver, shots, "sales-1366x768-dark")

        viewport(driver, 390, 844)
        for theme in ("dark", "light"):
            for name in ("today", "sales", "shops"):
                driver.get(url + "/#" + name)
                wait_loaded(driver, name)
                time.sleep(0.3)
                shot(driver, shots, name + "-390x844-" + theme)
            driver.find_element(By.ID, "theme-toggle").click()

        driver.find_element(By.ID, "sign-out").click()
        WebDriverWait(driver, 20).until(ready.visibility_of_element_located((By.ID, "sign-in-form")))
        driver.get(url + "/")
        WebDriverWait(driver, 20).until(ready.visibility_of_element_located((By.ID, "sign-in-form")))

        problems = [entry["message"] for entry in driver.get_log("browser")
                    if entry["level"] == "SEVERE" and "401" not in entry["message"]
                    and "403" not in entry["message"]]
        check(not problems, "the browser's console: " + "; ".join(problems))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("every browser check passed")


if __name__ == "__main__":
    main()
