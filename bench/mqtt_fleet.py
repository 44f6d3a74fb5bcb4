#!/usr/bin/env python3
"""One trm440-mqtt serving a fleet of trm440-sim controllers at 1 Hz.

Starts a mosquitto broker on 127.0.0.1, N simulators on the loopback addresses
127.0.0.2 .. (port 4000 each), and trm440-mqtt with a configuration listing them
all; a mosquitto_sub records every state message with the time it arrived.
After a warm-up it measures, over the run:
  - the service's CPU share (user + system time / wall time, one core = 100 %),
  - its memory (VmRSS at the end, VmHWM peak), and its thread count,
  - the delay from the poll (the sample's timestamp, taken as the poll begins)
    to the message reaching a subscriber, at the median and the 99th percentile.
Nothing leaves loopback.

  bench/mqtt_fleet.sh [BUILD_DIR] [--controllers N] [--duration SECONDS] [--warmup SECONDS]
"""
import argparse
import datetime
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(address, port, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection((address, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return values


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--controllers", type=int, default=32)
    parser.add_argument("--duration", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=5)
    args = parser.parse_args()

    processes = []
    work = tempfile.mkdtemp(prefix="mqtt-fleet-")
    try:
        broker_port = free_port()
        with open(f"{work}/mosquitto.conf", "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n")
        processes.append(subprocess.Popen(["mosquitto", "-c", f"{work}/mosquitto.conf"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_listening("127.0.0.1", broker_port):
            sys.exit("mqtt_fleet: the broker did not start")

        config = [f"[broker]\nhost=127.0.0.1\nport={broker_port}\nclient_id=bench\n"]
        addresses = [f"127.0.0.{i + 2}" for i in range(args.controllers)]
        for i, address in enumerate(addresses):
            processes.append(subprocess.Popen(
                [f"{args.build}/trm440-sim", "--tcp-address", address, "--tcp-port", "4000", "--udp-address", "off"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            config.append(f"[controller c{i:02d}]\nhost={address}\ntcp_port=4000\ninterval=1\n")
        for address in addresses:
            if not wait_listening(address, 4000):
                sys.exit(f"mqtt_fleet: the simulator on {address} did not start")
        with open(f"{work}/fleet.ini", "w") as f:
            f.write("\n".join(config))

        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-t", "trm440/+/state",
                                "-F", "%U %p"], stdout=open(f"{work}/states.txt", "w"))
        processes.append(sub)
        service = subprocess.Popen([f"{args.build}/trm440-mqtt", "--config", f"{work}/fleet.ini"],
                                   stderr=open(f"{work}/service.log", "w"))
        processes.append(service)
        time.sleep(args.warmup)
        start_wall, start_cpu = time.time(), cpu_seconds(service.pid)
        time.sleep(args.duration)
        end_wall, end_cpu = time.time(), cpu_seconds(service.pid)
        memory = status(service.pid)

        delays = []
        with open(f"{work}/states.txt") as f:
            for line in f:
                received, _, payload = line.partition(" ")
                received = float(received)
                if not start_wall <= received <= end_wall:
                    continue
                stamp = payload.split('"timestamp":"')[1].split('"')[0]
                polled = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
                    tzinfo=datetime.timezone.utc).timestamp()
                delays.append((received - polled) * 1000)
        expected = args.controllers * args.duration
        print(f"controllers:        {args.controllers} at 1 Hz, {args.duration:.0f} s measured after "
              f"{args.warmup:.0f} s warm-up")
        print(f"state messages:     {len(delays)} (expected about {expected:.0f})")
        print(f"CPU share:          {100 * (end_cpu - start_cpu) / (end_wall - start_wall):.2f} % of one core")
        print(f"memory:             VmRSS {memory['VmRSS']}, peak VmHWM {memory['VmHWM']}, "
              f"threads {memory['Threads']}")
        if delays:
            print(f"poll to subscriber: median {statistics.median(delays):.2f} ms, "
                  f"p99 {percentile(delays, 99):.2f} ms, max {max(delays):.2f} ms")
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
