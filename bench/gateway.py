#!/usr/bin/env python3
"""A client's exchange time through trm440-mqtt's gateway port against a direct one.

Starts a mosquitto broker and two trm440-sim controllers on 127.0.0.1: one that a
client reaches directly, one that trm440-mqtt polls at 1 Hz and offers on its
gateway port. Then, in one run, it times exchanges (the live view's pressure
read, request sent to whole reply received):
  - direct: one client on the first simulator;
  - gateway: one client through the gateway, the poller running;
  - gateway x3: three clients through the gateway at once, the poller running.
It prints the median and the 99th percentile of each and the gateway's ratio to
direct. Nothing leaves loopback.

The simulator answers at once; --controller-ms gives the controllers the time a
real one takes to answer.

  bench/gateway.sh [BUILD_DIR] [--exchanges N] [--controller-ms MS]
"""
import argparse
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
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


def crc16(data):
    value = 0xFFFF
    for b in data:
        x = (value ^ b) & 0xFFFF
        t = (x ^ (x << 4)) & 0xFF
        value = ((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4)) & 0xFFFF
    return value


def frame(cmd, payload=b""):
    header = struct.pack("<BBHH", 16, 0, cmd, len(payload)) + payload
    return b"\x02" + header + struct.pack("<H", crc16(header))


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def timed_exchanges(port, count, results):
    request = frame(0x0200)
    with socket.create_connection(("127.0.0.1", port)) as sock:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for _ in range(count):
            began = time.perf_counter()
            sock.sendall(request)
            header = read_exactly(sock, 7)
            length = struct.unpack("<H", header[5:7])[0]
            reply = header + read_exactly(sock, length + 2)
            results.append((time.perf_counter() - began) * 1000)
            if reply[3:5] != b"\x00\x02":
                raise RuntimeError("a reply to another request")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def report(name, times, direct=None):
    median, p99 = statistics.median(times), percentile(times, 99)
    line = f"{name:<12} {len(times):>6} exchanges  median {median:6.3f} ms  p99 {p99:6.3f} ms"
    if direct:
        line += f"  ({median / statistics.median(direct):.2f}x / {p99 / percentile(direct, 99):.2f}x direct)"
    print(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--exchanges", type=int, default=3000)
    parser.add_argument("--controller-ms", type=float, default=0,
                        help="the controllers' time to answer (the simulator's --delay), in ms")
    args = parser.parse_args()

    processes = []
    work = tempfile.mkdtemp(prefix="gateway-bench-")
    try:
        broker_port, direct_port, polled_port, gateway_port = (free_port() for _ in range(4))
        with open(f"{work}/mosquitto.conf", "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        processes.append(subprocess.Popen(["mosquitto", "-c", f"{work}/mosquitto.conf"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for port in (direct_port, polled_port):
            processes.append(subprocess.Popen(
                [f"{args.build}/trm440-sim", "--tcp-address", "127.0.0.1", "--tcp-port", str(port),
                 "--udp-address", "off", "--delay", str(args.controller_ms / 1000)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for port in (broker_port, direct_port, polled_port):
            if not wait_listening(port):
                sys.exit(f"gateway bench: nothing listens on port {port}")
        with open(f"{work}/service.ini", "w") as f:
            f.write(f"[broker]\nhost=127.0.0.1\nport={broker_port}\nclient_id=bench\n\n"
                    f"[controller polled]\nhost=127.0.0.1\ntcp_port={polled_port}\ninterval=1\n"
                    f"gateway=127.0.0.1:{gateway_port}\n")
        processes.append(subprocess.Popen([f"{args.build}/trm440-mqtt", "--config", f"{work}/service.ini"],
                                          stderr=open(f"{work}/service.log", "w")))
        if not wait_listening(gateway_port):
            sys.exit("gateway bench: the gateway did not start")
        time.sleep(2)  # the poller is online and polling

        direct, single, three = [], [], []
        timed_exchanges(direct_port, args.exchanges, direct)
        timed_exchanges(gateway_port, args.exchanges, single)
        clients = [threading.Thread(target=timed_exchanges, args=(gateway_port, args.exchanges, three))
                   for _ in range(3)]
        for client in clients:
            client.start()
        for client in clients:
            client.join()
        print(f"pressure read (0x0200), poller at 1 Hz on the gateway's controller, "
              f"controllers answering after {args.controller_ms:g} ms")
        report("direct", direct)
        report("gateway", single, direct)
        report("gateway x3", three, direct)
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
