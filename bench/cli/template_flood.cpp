// Sends a flood of NetFlow v9 or IPFIX templates to 127.0.0.1, each template new, as a hostile
// exporter would: to see whether a collector's memory stays bounded.
//   template_flood PORT SECONDS MODE
// MODE: v9-many or ipfix-many: 3,000 datagrams a second from 64 source ports, each with 100
//       small templates; v9-wide or ipfix-wide: 3,000 datagrams a second of about 8 KB, each
//       defining one template of 2,000 fields; v9-widest-kept: templates of 512 fields, the most a
//       template may have and still be kept.
// Prints the datagrams and templates sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/big_endian_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSourcePorts = 64;
constexpr int kDatagramsPerSecond = 3'000;

struct Mode {
  bool ipfix = false;
  int templates_per_datagram = 0;
  int fields_per_template = 0;
};

Mode ModeOf(const std::string& name) {
  if (name == "v9-many")
    return {false, 100, 2};
  if (name == "ipfix-many")
    return {true, 100, 2};
  if (name == "v9-wide")
    return {false, 1, 2'000};
  if (name == "ipfix-wide")
    return {true, 1, 2'000};
  if (name == "v9-widest-kept")
    return {false, 1, 512};
  throw std::invalid_argument("unknown mode " + name);
}

// Template ids run through 256..65535 and then the source ID or domain moves on, so every
// template a port sends is new.
class Counter {
 public:
  std::uint16_t NextId() {
    if (id_ == 65'535) {
      id_ = 255;
      ++domain_;
    }
    return ++id_;
  }
  std::uint32_t Domain() const { return domain_; }

 private:
  std::uint16_t id_ = 255;
  std::uint32_t domain_ = 0;
};

std::vector<std::uint8_t> Datagram(const Mode& mode, Counter& counter, std::uint32_t sequence) {
  std::vector<std::uint8_t> out;
  nf5::BigEndianWriter w(out);
  std::vector<std::uint16_t> ids;
  for (int i = 0; i < mode.templates_per_datagram; ++i) {
    ids.push_back(counter.NextId());
  }
  if (mode.ipfix) {
    w.U16(10);
    w.U16(0);  // length, patched below
    w.U32(static_cast<std::uint32_t>(::time(nullptr)));
    w.U32(sequence);
    w.U32(counter.Domain());
  } else {
    w.U16(9);
    w.U16(static_cast<std::uint16_t>(ids.size()));
    w.U32(sequence * 10);
    w.U32(static_cast<std::uint32_t>(::time(nullptr)));
    w.U32(sequence);
    w.U32(counter.Domain());
  }
  const std::size_t set_start = out.size();
  w.U16(mode.ipfix ? 2 : 0);
  w.U16(0);
  for (const std::uint16_t id : ids) {
    w.U16(id);
    w.U16(static_cast<std::uint16_t>(mode.fields_per_template));
    for (int field = 0; field < mode.fields_per_template; ++field) {
      w.U16(static_cast<std::uint16_t>(1 + field % 100));  // an IANA element, 4 bytes
      w.U16(4);
    }
  }
  w.Patch16(set_start + 2, static_cast<std::uint16_t>(out.size() - set_start));
  if (mode.ipfix) {
    w.Patch16(2, static_cast<std::uint16_t>(out.size()));
  }
  return out;
}

int LoopbackSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    throw std::runtime_error("cannot open a socket on 127.0.0.1");
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: template_flood PORT SECONDS MODE\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  const int seconds = std::stoi(argv[2]);
  const Mode mode = ModeOf(argv[3]);
  std::vector<int> sockets;
  std::vector<Counter> counters(kSourcePorts);
  for (int i = 0; i < kSourcePorts; ++i) {
    sockets.push_back(LoopbackSocket());
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // only ever to this machine

  const Clock::time_point start = Clock::now();
  std::uint64_t sent = 0;
  for (;;) {
    const auto elapsed = Clock::now() - start;
    if (elapsed >= std::chrono::seconds(seconds)) {
      break;
    }
    const auto due = static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed).count() *
                                                kDatagramsPerSecond);
    for (; sent < due; ++sent) {
      const int source = static_cast<int>(sent % kSourcePorts);
      const std::vector<std::uint8_t> datagram =
          Datagram(mode, counters[source], static_cast<std::uint32_t>(sent / kSourcePorts));
      ::sendto(sockets[source], datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("sent %llu datagrams, %llu templates\n", static_cast<unsigned long long>(sent),
              static_cast<unsigned long long>(sent * mode.templates_per_datagram));
  for (const int fd : sockets) {
    ::close(fd);
  }
  return 0;
}
