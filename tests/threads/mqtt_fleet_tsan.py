#!/usr/bin/env python3
"""trm440-mqtt, built with ThreadSanitizer, serving four controllers at once.

Two simulators over TCP on loopback, two over pseudo-terminals opened by device
path; a mosquitto broker on 127.0.0.1. One TCP controller restarts in the middle
of the run; the service ends on SIGTERM. Fails when ThreadSanitizer reports
anything, when the service does not end by itself with status 0, or when a
controller was never published. About 15 s; nothing leaves loopback.

  tests/threads/mqtt_fleet_tsan.py BUILD_DIR SUPPRESSIONS
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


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


def tcp_simulator(build, port):
    return subprocess.Popen([f"{build}/trm440-sim", "--tcp-address", "127.0.0.1", "--tcp-port", str(port),
                             "--udp-address", "off"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def serial_simulator(build):
    sim = subprocess.Popen([f"{build}/trm440-sim", "--serial", "--no-tcp", "--udp-address", "off"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in sim.stdout:
        if line.startswith("serial: "):
            return sim, line.split(" ", 1)[1].strip()
    sys.exit("mqtt_fleet_tsan: a serial simulator did not say its device")


def main():
    build, suppressions = sys.argv[1], os.path.abspath(sys.argv[2])
    processes = []
    work = tempfile.mkdtemp(prefix="mqtt-tsan-")
    try:
        broker_port = free_port()
        with open(f"{work}/mosquitto.conf", "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n")
        processes.append(subprocess.Popen(["mosquitto", "-c", f"{work}/mosquitto.conf"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_listening(broker_port):
            sys.exit("mqtt_fleet_tsan: the broker did not start")
        config = [f"[broker]\nhost=127.0.0.1\nport={broker_port}\nclient_id=tsan\n"]
        tcp_ports = [free_port(), free_port()]
        tcp_sims = [tcp_simulator(build, port) for port in tcp_ports]
        processes += tcp_sims
        for i, port in enumerate(tcp_ports):
            if not wait_listening(port):
                sys.exit("mqtt_fleet_tsan: a TCP simulator did not start")
            config.append(f"[controller tcp{i}]\nhost=127.0.0.1\ntcp_port={port}\ninterval=0.5\n")
        for i in range(2):
            sim, device = serial_simulator(build)
            processes.append(sim)
            config.append(f"[controller serial{i}]\nserial={device}\ninterval=0.5\n")
        with open(f"{work}/fleet.ini", "w") as f:
            f.write("\n".join(config))

        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-t", "trm440/+/state",
                                "-F", "%t"], stdout=open(f"{work}/states.txt", "w"))
        processes.append(sub)
        environment = dict(os.environ, TSAN_OPTIONS=f"suppressions={suppressions} exitcode=66")
        log = open(f"{work}/service.log", "w")
        service = subprocess.Popen([f"{build}/trm440-mqtt", "--config", f"{work}/fleet.ini"], stderr=log,
                                   env=environment)
        processes.append(service)
        time.sleep(5)
        # A controller restarts: its connection drops, then it listens again.
        tcp_sims[0].send_signal(signal.SIGTERM)
        tcp_sims[0].wait(timeout=10)
        time.sleep(1)
        processes.append(tcp_simulator(build, tcp_ports[0]))
        time.sleep(6)
        service.send_signal(signal.SIGTERM)
        status = service.wait(timeout=30)
        log.close()
        with open(f"{work}/service.log") as f:
            text = f.read()
        with open(f"{work}/states.txt") as f:
            published = {line.strip() for line in f}
        missing = [f"trm440/{name}/state" for name in ("tcp0", "tcp1", "serial0", "serial1")
                   if f"trm440/{name}/state" not in published]
        if status != 0 or "ThreadSanitizer" in text or missing:
            print(text)
            sys.exit(f"mqtt_fleet_tsan: status {status}, never published: {missing or 'none'}")
        print("trm440-mqtt under ThreadSanitizer: 4 controllers, a restart and SIGTERM, no report")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    main()
