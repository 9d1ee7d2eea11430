// The program's networking form knows this machine's address from its start: the server record and the
// reply buttons a serving board makes name it, without waiting for an announcement to come back.
#include <gtest/gtest.h>

#include <string>

#include "net/Netf.h"
#include "net/Services.h"
#include "net/Sockets.h"
#include "shell/tests/Programservices.h"

namespace quillory::hostaddress_test {
namespace {

using HostAddressTest = testing::ProgramServicesTest;

TEST_F(HostAddressTest, TheInstalledNetworkingFormHoldsThisMachinesAddress) {
  auto* net = dynamic_cast<TNetF*>(&NetService());
  ASSERT_NE(net, nullptr);
  const Sockets sockets;
  std::string name, text;
  uint32_t address = 0;
  ASSERT_EQ(sockets.SockLocalHostInfo(name, text, &address), 0);
  EXPECT_EQ(net->LocalAddressText, text);
  EXPECT_EQ(net->HostName, name);
}

}  // namespace
}  // namespace quillory::hostaddress_test
