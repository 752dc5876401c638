#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// Debian's softflowd turning a small capture (MakeFlowCapture: TCP and UDP flows over IPv4 and
// IPv6, made with python3-scapy) into real exports to 127.0.0.1:port, in NetFlow version 5, 9 or
// 10 (IPFIX). The capture and softflowd's files live in a temporary folder, removed with the
// object.
class SoftflowdRun {
 public:
  // True when softflowd, softflowctl and scapy are installed.
  static bool Available();

  // Makes the capture. Throws std::runtime_error when scapy cannot.
  SoftflowdRun();
  ~SoftflowdRun();
  SoftflowdRun(const SoftflowdRun&) = delete;
  SoftflowdRun& operator=(const SoftflowdRun&) = delete;

  // Runs softflowd over the capture to its end (it exports every flow when the capture ends).
  // Throws std::runtime_error when softflowd cannot start or does not finish within 40 s.
  void ExportTo(std::uint16_t port, int version) const;

 private:
  std::string folder_;
};

}  // namespace test_support
