#!/usr/bin/python3
"""Writes a small capture of TCP and UDP flows over IPv4 and IPv6 for exporter tests.

usage: make_flow_capture.py CAPTURE.pcap EXPECTED.csv

EXPECTED.csv gets one line per direction of each flow, as an exporter counts them:
source,destination,source port,destination port,protocol,packets,bytes (IP lengths).
"""
import sys

from scapy.all import IP, IPv6, TCP, UDP, Ether, Raw, wrpcap

START = 1718360130.0  # 2024-06-14 10:15:30 UTC


def flows():
    yield IP(src="10.0.0.1", dst="10.0.0.200"), TCP(sport=40001, dport=80), 5, 300, True
    yield IP(src="10.0.0.2", dst="10.0.0.53"), UDP(sport=40002, dport=53), 3, 60, True
    yield IP(src="192.0.2.10", dst="198.51.100.20"), UDP(sport=5000, dport=6000), 7, 1000, False
    yield IPv6(src="2001:db8::1", dst="2001:db8::2"), TCP(sport=40003, dport=443), 4, 200, True


def reply(ip, l4):
    ip_back = ip.__class__(src=ip.dst, dst=ip.src)
    return ip_back, l4.__class__(sport=l4.dport, dport=l4.sport)


def main():
    capture, expected = sys.argv[1], sys.argv[2]
    packets, counts = [], {}
    t = START
    for ip, l4, n, payload, answered in flows():
        directions = [(ip, l4)] + ([reply(ip, l4)] if answered else [])
        for i in range(n):
            for d_ip, d_l4 in directions:
                packet = Ether(src="02:00:00:00:00:01", dst="02:00:00:00:00:02") / d_ip / d_l4 / Raw(b"x" * (payload + i))
                packet.time = t
                t += 0.01
                packets.append(packet)
                built = packet[d_ip.__class__]
                key = (d_ip.src, d_ip.dst, d_l4.sport, d_l4.dport, 6 if d_l4.name == "TCP" else 17)
                size = len(bytes(built))
                c = counts.setdefault(key, [0, 0])
                c[0] += 1
                c[1] += size
    wrpcap(capture, packets)
    with open(expected, "w") as out:
        for key, (n, size) in counts.items():
            out.write(",".join(map(str, key + (n, size))) + "\n")


if __name__ == "__main__":
    main()
