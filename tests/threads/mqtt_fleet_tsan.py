#!/usr/bin/env python3
"""trm440-mqtt, built with ThreadSanitizer, serving a fleet of controllers.

Two simulators over TCP on loopback, two over pseudo-terminals opened by device
path, one pseudo-terminal that never answers and one device path that does not
exist; a mosquitto broker on 127.0.0.1. The service ends on SIGTERM at a chosen
point of its pollers' lives:

  exchange  while the pollers are in their exchanges (the silent one always is)
  backoff   while a TCP controller that went away is waited for
  restart   right after that controller is back and its poller online again

Fails when ThreadSanitizer reports anything, when the service does not end by
itself with status 0, or when a live controller was never published. Nothing
leaves loopback.

  tests/threads/mqtt_fleet_tsan.py BUILD_DIR SUPPRESSIONS [--stop-at POINT|all] [--runs N]

With "all" (the default) the runs go through the three points in turn; the
default count is one run of each.
"""
import argparse
import ctypes
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

POINTS = ("exchange", "backoff", "restart")
PR_SET_PDEATHSIG = 1
LIBC = ctypes.CDLL(None, use_errno=True)


def die_with_script():
    """In each child: it gets SIGKILL when this script ends, however it ends."""
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(arguments, **options):
    return subprocess.Popen(arguments, preexec_fn=die_with_script, **options)
LIVE = ("tcp0", "tcp1", "serial0", "serial1")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def wait_for(predicate, timeout, what):
    end = time.time() + timeout
    while not predicate():
        if time.time() > end:
            raise RuntimeError(f"mqtt_fleet_tsan: {what}")
        time.sleep(0.02)


def tcp_simulator(build, port):
    return spawn([f"{build}/trm440-sim", "--tcp-address", "127.0.0.1", "--tcp-port", str(port),
                             "--udp-address", "off"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def serial_simulator(build):
    sim = spawn([f"{build}/trm440-sim", "--serial", "--no-tcp", "--udp-address", "off"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in sim.stdout:
        if line.startswith("serial: "):
            return sim, line.split(" ", 1)[1].strip()
    raise RuntimeError("mqtt_fleet_tsan: a serial simulator did not say its device")


def read(path):
    with open(path) as f:
        return f.read()


class Fleet:
    def __init__(self, build, suppressions, work):
        self.build, self.suppressions, self.work = build, suppressions, work
        self.processes = []
        self.silent = None

    def start(self):
        broker_port = free_port()
        with open(f"{self.work}/mosquitto.conf", "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n")
        self.processes.append(spawn(["mosquitto", "-c", f"{self.work}/mosquitto.conf"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_listening(broker_port):
            raise RuntimeError("mqtt_fleet_tsan: the broker did not start")
        config = [f"[broker]\nhost=127.0.0.1\nport={broker_port}\nclient_id=tsan\n"]
        self.tcp_ports = [free_port(), free_port()]
        self.tcp_sims = [tcp_simulator(self.build, port) for port in self.tcp_ports]
        self.processes += self.tcp_sims
        for i, port in enumerate(self.tcp_ports):
            if not wait_listening(port):
                raise RuntimeError("mqtt_fleet_tsan: a TCP simulator did not start")
            config.append(f"[controller tcp{i}]\nhost=127.0.0.1\ntcp_port={port}\ninterval=0.2\n")
        for i in range(2):
            sim, device = serial_simulator(self.build)
            self.processes.append(sim)
            config.append(f"[controller serial{i}]\nserial={device}\ninterval=0.2\n")
        # A line nobody answers on: its poller is always in an exchange.
        self.silent = os.openpty()
        config.append(f"[controller silent]\nserial={os.ttyname(self.silent[1])}\n")
        config.append(f"[controller missing]\nserial={self.work}/no-such-device\n")
        with open(f"{self.work}/fleet.ini", "w") as f:
            f.write("\n".join(config))

        self.processes.append(spawn(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-t", "trm440/+/state", "-F", "%t"],
            stdout=open(f"{self.work}/states.txt", "w")))
        environment = dict(os.environ, TSAN_OPTIONS=f"suppressions={self.suppressions} exitcode=66")
        self.log = open(f"{self.work}/service.log", "w")
        self.service = spawn([f"{self.build}/trm440-mqtt", "--config", f"{self.work}/fleet.ini"],
                                        stderr=self.log, env=environment)
        self.processes.append(self.service)

    def published(self):
        return {line.strip() for line in read(f"{self.work}/states.txt").splitlines()}

    def lines(self, text):
        return read(f"{self.work}/service.log").count(text)

    def all_published(self):
        return all(f"trm440/{name}/state" in self.published() for name in LIVE)

    def take_tcp0_away(self):
        self.tcp_sims[0].send_signal(signal.SIGTERM)
        self.tcp_sims[0].wait(timeout=10)
        wait_for(lambda: self.lines("tcp0: offline") >= 1, 30, "tcp0 was not seen offline")

    def bring_tcp0_back(self):
        self.processes.append(tcp_simulator(self.build, self.tcp_ports[0]))
        wait_for(lambda: self.lines("tcp0: online") >= 2, 60, "tcp0 did not come back online")

    def stop(self):
        self.service.send_signal(signal.SIGTERM)
        status = self.service.wait(timeout=60)
        self.log.close()
        return status

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        if self.silent:
            for fd in self.silent:
                os.close(fd)


def run_once(build, suppressions, point):
    work = tempfile.mkdtemp(prefix="mqtt-tsan-")
    fleet = Fleet(build, suppressions, work)
    try:
        fleet.start()
        wait_for(fleet.all_published, 60, "not every live controller was published")
        if point == "exchange":
            time.sleep(random.uniform(0, 0.4))
        else:
            fleet.take_tcp0_away()
            if point == "backoff":
                time.sleep(random.uniform(0, 0.3))
            else:
                fleet.bring_tcp0_back()
        status = fleet.stop()
        text = read(f"{work}/service.log")
        missing = [f"trm440/{name}/state" for name in LIVE if f"trm440/{name}/state" not in fleet.published()]
        if status != 0 or "ThreadSanitizer" in text or missing:
            print(text)
            sys.exit(f"mqtt_fleet_tsan: SIGTERM at {point}: status {status}, never published: {missing or 'none'}")
    finally:
        fleet.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("suppressions")
    parser.add_argument("--stop-at", choices=POINTS + ("all",), default="all")
    parser.add_argument("--runs", type=int, default=0, help="default: one, or one of each point with all")
    arguments = parser.parse_args()
    points = POINTS if arguments.stop_at == "all" else (arguments.stop_at,)
    runs = arguments.runs or len(points)
    suppressions = os.path.abspath(arguments.suppressions)
    for run in range(runs):
        point = points[run % len(points)]
        try:
            run_once(arguments.build, suppressions, point)
        except RuntimeError as error:
            sys.exit(f"{error} (run {run + 1}, SIGTERM at {point})")
        print(f"trm440-mqtt under ThreadSanitizer, run {run + 1}/{runs}: 6 controllers, SIGTERM at {point}, no report")


if __name__ == "__main__":
    main()
