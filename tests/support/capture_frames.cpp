/*
 * Builds packets from the inside out and stores them in capture files. Each builder takes the
 * finished inner bytes as its payload and returns a new buffer with its own header in front, so a
 * frame is made by nesting calls: Udp, then Ipv4 or Ipv6, then a link layer. The link layer chosen
 * must agree with the link_type given to WritePcap or WritePcapng, since neither checks it. Packet
 * headers are big-endian, while the pcapng structures are written little-endian.
 */
#include "tests/support/capture_frames.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace test_support {
namespace {

void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The buffer fits the longer family; IPv4 uses only its first 4 bytes.
void PutAddress(Bytes& out, int family, const std::string& text) {
  std::uint8_t bytes[16] = {};
  if (::inet_pton(family, text.c_str(), bytes) != 1) {
    throw std::invalid_argument("not an address: " + text);
  }
  out.insert(out.end(), bytes, bytes + (family == AF_INET ? 4 : 16));
}

// Little-endian, as pcapng written on this machine.
void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out += static_cast<char>(v >> (8 * i));
  }
}
void PutLe16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}

// The length stands before and after the body and counts the whole block: 4 bytes of type, two
// 4-byte lengths and the body padded to a multiple of 4. A 5-byte body is padded to 8 and gives a
// total of 20.
void PutBlock(std::string& out, std::uint32_t type, const std::string& body) {
  std::string padded = body;
  padded.resize((padded.size() + 3) / 4 * 4, '\0');
  const auto total = static_cast<std::uint32_t>(12 + padded.size());
  PutLe32(out, type);
  PutLe32(out, total);
  out += padded;
  PutLe32(out, total);
}

}  // namespace

Bytes Udp(std::uint16_t source_port, std::uint16_t destination_port, const Bytes& payload) {
  Bytes out;
  Put16(out, source_port);
  Put16(out, destination_port);
  // The length includes the 8-byte header, so a 12-byte payload gives 20.
  Put16(out, static_cast<std::uint16_t>(8 + payload.size()));
  Put16(out, 0);  // no checksum
  Append(out, payload);
  return out;
}

Bytes Ipv4(const std::string& source, const std::string& destination, std::uint8_t protocol,
           const Bytes& payload, Ipv4Fragment fragment, const Bytes& options) {
  const std::size_t header = 20 + options.size();
  // The low half of the first byte is the header length in 32-bit words: 20 bytes give 0x45, and 4
  // bytes of options make it 0x46. More than 40 bytes of options would not fit in those four bits.
  Bytes out = {static_cast<std::uint8_t>(0x40 | header / 4), 0};
  Put16(out, static_cast<std::uint16_t>(header + payload.size()));
  Put16(out, 0x1234);
  // The more-fragments flag shares this field with the 13-bit offset: 185 units with more set,
  // which is byte 1480, gives 0x20B9.
  Put16(out, static_cast<std::uint16_t>((fragment.more ? 0x2000 : 0) | fragment.offset_units));
  out.push_back(64);
  out.push_back(protocol);
  // The header checksum is left at zero, not computed.
  Put16(out, 0);
  PutAddress(out, AF_INET, source);
  PutAddress(out, AF_INET, destination);
  Append(out, options);
  Append(out, payload);
  return out;
}

Bytes Ipv6(const std::string& source, const std::string& destination, std::uint8_t protocol,
           const Bytes& payload, const std::vector<Ipv6Extension>& extensions) {
  Bytes chain;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    Bytes header = extensions[i].body;
    // Each header names the type of the one after it, and the last names the protocol. With
    // extensions of types 0 and 44 before protocol 17, the fixed header says 0, the first
    // extension 44 and the second 17. An empty body makes at() throw.
    header.at(0) = i + 1 < extensions.size() ? extensions[i + 1].type : protocol;
    Append(chain, header);
  }
  Append(chain, payload);
  Bytes out = {0x60, 0, 0, 0};
  // IPv6 counts the extension headers as payload but not its own 40-byte header.
  Put16(out, static_cast<std::uint16_t>(chain.size()));
  out.push_back(extensions.empty() ? protocol : extensions.front().type);
  out.push_back(64);
  PutAddress(out, AF_INET6, source);
  PutAddress(out, AF_INET6, destination);
  Append(out, chain);
  return out;
}

Bytes Ethernet(std::uint16_t ether_type, const Bytes& packet,
               const std::vector<std::uint16_t>& vlan_tags) {
  // Destination address first, then source. Tags go between these and the final EtherType, 4 bytes
  // each.
  Bytes out = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
  for (const std::uint16_t tag_type : vlan_tags) {
    Put16(out, tag_type);
    Put16(out, 100);  // VLAN 100
  }
  Put16(out, ether_type);
  Append(out, packet);
  return out;
}

Bytes LinuxSll(std::uint16_t protocol, const Bytes& packet) {
  Bytes out = {0, 0, 0, 1, 0, 6, 0x02, 0, 0, 0, 0, 1, 0, 0};
  Put16(out, protocol);
  Append(out, packet);
  return out;
}

Bytes LinuxSll2(std::uint16_t protocol, const Bytes& packet) {
  Bytes out;
  Put16(out, protocol);
  Put16(out, 0);                        // reserved
  out.insert(out.end(), {0, 0, 0, 2});  // interface index
  Put16(out, 1);                        // ARPHRD_ETHER
  out.push_back(0);                     // packet type
  out.push_back(6);                     // address length
  out.insert(out.end(), {0x02, 0, 0, 0, 0, 1, 0, 0});
  Append(out, packet);
  return out;
}

Bytes BsdNull(std::uint32_t family, const Bytes& packet) {
  Bytes out(4);
  std::memcpy(out.data(), &family, 4);
  Append(out, packet);
  return out;
}

void WritePcap(const std::string& path, int link_type, const std::vector<Frame>& frames) {
  // No capture is opened: this handle only supplies the link type, snapshot length and timestamp
  // precision for the file header.
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(link_type, 65535, PCAP_TSTAMP_PRECISION_NANO);
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (dumper == nullptr) {
    // The error text lives in the handle, so it is copied before pcap_close frees it.
    const std::string error = pcap_geterr(dead);
    pcap_close(dead);
    throw std::runtime_error("pcap_dump_open: " + error);
  }
  for (const Frame& frame : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = frame.time_ns / 1'000'000'000;
    header.ts.tv_usec = frame.time_ns % 1'000'000'000;  // nanoseconds in a nanosecond file
    header.caplen = static_cast<bpf_u_int32>(frame.bytes.size());
    header.len = frame.wire_length != 0 ? frame.wire_length : header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.bytes.data());
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
}

void WritePcapng(const std::string& path, int link_type, const std::vector<Frame>& frames) {
  std::string file;
  std::string section;
  PutLe32(section, 0x1A2B3C4D);  // byte-order magic
  PutLe16(section, 1);
  PutLe16(section, 0);
  PutLe32(section, 0xFFFFFFFF);  // section length unknown
  PutLe32(section, 0xFFFFFFFF);
  PutBlock(file, 0x0A0D0D0A, section);
  std::string interface;
  PutLe16(interface, static_cast<std::uint16_t>(link_type));
  PutLe16(interface, 0);
  PutLe32(interface, 65535);
  PutLe16(interface, 9);  // if_tsresol: 10^-9 s
  PutLe16(interface, 1);
  // The explicit size keeps the zero bytes, which pad the one-byte option value to 4; a plain C
  // string would end at the first of them.
  interface += std::string("\x09\0\0\0", 4);
  PutLe32(interface, 0);  // end of options
  PutBlock(file, 1, interface);
  for (const Frame& frame : frames) {
    std::string packet;
    PutLe32(packet, 0);  // interface 0
    const auto time = static_cast<std::uint64_t>(frame.time_ns);
    // The 64-bit time is stored as two words, high half first, though each word is little-endian.
    PutLe32(packet, static_cast<std::uint32_t>(time >> 32));
    PutLe32(packet, static_cast<std::uint32_t>(time));
    PutLe32(packet, static_cast<std::uint32_t>(frame.bytes.size()));
    PutLe32(packet, frame.wire_length != 0 ? frame.wire_length
                                           : static_cast<std::uint32_t>(frame.bytes.size()));
    packet.append(frame.bytes.begin(), frame.bytes.end());
    PutBlock(file, 6, packet);
  }
  std::ofstream(path, std::ios::binary) << file;
}

}  // namespace test_support
