#include "capture/watch/packet_filter.h"

#include <linux/if_packet.h>
#include <pcap/pcap.h>

#include <memory>
#include <span>
#include <stdexcept>

#include "capture/ip_udp/ip_udp_layout.h"
#include "capture/ip_udp/ipv4_text.h"

namespace capture {
namespace {

constexpr int kWholePacket = 0x40000;  // what an accepting program returns: more than any packet

// Closes the dead handle that compiling needs.
struct PcapClose {
  void operator()(pcap_t* pcap) const { pcap_close(pcap); }
};

// A packet socket of SOCK_DGRAM hands the filter the IP packet of its own protocol, which is
// what these raw IP link types describe: offsets count from the IP header, no version test.
int LinkTypeOf(std::uint16_t ether_type) {
  return ether_type == kEtherTypeIpv4 ? DLT_IPV4 : DLT_IPV6;
}

// A packet for another host or sent by this one goes to the refusal; any other runs on past it.
// libpcap's "inbound" would say the second half alone.
std::vector<sock_filter> PacketTypeGuard() {
  constexpr std::uint32_t kPacketTypeLoad = SKF_AD_OFF + SKF_AD_PKTTYPE;
  return {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kPacketTypeLoad},
      {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, PACKET_OTHERHOST},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, PACKET_OUTGOING},
      {BPF_RET | BPF_K, 0, 0, 0},
  };
}

}  // namespace

std::string PacketFilterExpression(std::uint16_t ether_type, std::optional<std::uint16_t> port,
                                   std::optional<in_addr> destination) {
  std::string expression = "udp";
  if (destination) {
    expression += " and dst host " + DottedQuad(*destination);
  }
  if (port) {
    const std::string to_port = "udp dst port " + std::to_string(*port);
    expression += ether_type == kEtherTypeIpv4 ? " and (ip[6:2] & 0x1fff != 0 or " + to_port + ")"
                                               : " and " + to_port;
  }
  return expression;
}

std::vector<sock_filter> CompilePacketFilter(std::uint16_t ether_type,
                                             const std::string& expression) {
  const std::unique_ptr<pcap_t, PcapClose> pcap(
      pcap_open_dead(LinkTypeOf(ether_type), kWholePacket));
  if (!pcap) {
    throw std::runtime_error("libpcap could not make a handle to compile the packet filter");
  }
  bpf_program compiled{};
  if (pcap_compile(pcap.get(), &compiled, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
    throw std::runtime_error("the packet filter \"" + expression +
                             "\" does not compile: " + pcap_geterr(pcap.get()));
  }
  std::vector<sock_filter> program;
  for (const bpf_insn& instruction :
       std::span<const bpf_insn>(compiled.bf_insns, compiled.bf_len)) {
    program.push_back({instruction.code, instruction.jt, instruction.jf, instruction.k});
  }
  pcap_freecode(&compiled);
  return program;
}

std::vector<sock_filter> PacketSocketFilter(std::uint16_t ether_type,
                                            std::optional<std::uint16_t> port,
                                            std::optional<in_addr> destination) {
  std::vector<sock_filter> program = PacketTypeGuard();
  // Jumps are relative: the compiled program runs unchanged after the guard.
  const std::vector<sock_filter> compiled =
      CompilePacketFilter(ether_type, PacketFilterExpression(ether_type, port, destination));
  program.insert(program.end(), compiled.begin(), compiled.end());
  return program;
}

}  // namespace capture
