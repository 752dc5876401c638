#pragma once

#include <functional>
#include <string>

namespace test_support {

// True when this process may make network namespaces (root, as in CI).
bool CanMakeNetworkNamespaces();

// Runs body in a forked child inside a network namespace of its own, with only lo, brought up:
// no other program's traffic reaches it and its /proc/net counters start at zero. Returns the
// text body returned; throws std::runtime_error with the child's message when the namespace
// cannot be made, body throws, or the child dies. The calling process must have no other
// threads running (fork copies only the caller).
std::string RunInPrivateNetwork(const std::function<std::string()>& body);

}  // namespace test_support
