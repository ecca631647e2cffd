// The RPC runtime over loopback: a call reaches the registered routine with
// the calling machine named by its address, frames past their limit and
// peers that stop mid-frame end the call, and only "ncacn_ip_tcp" binds.
#include "platform/win32/rpc/rpc.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"

namespace {

// Echo writes this while it serves a call and a test reads it once KvRpcCall has returned. No lock
// guards it, so the tests make their calls one after another.
std::string sCaller;

// Inverts each byte, so the answer can be neither an echo of the request nor the zeros that
// CallAlpha puts in the buffer beforehand: 0x0F comes back as 0xF0. A request longer than capacity
// would be cut to it.
void Echo(const char* caller, const uint8_t* request, uint32_t length, uint8_t* answer,
          uint32_t capacity, uint32_t* answerLength) {
  sCaller = caller;
  *answerLength = std::min(length, capacity);
  for (uint32_t i = 0; i < *answerLength; ++i) answer[i] = static_cast<uint8_t>(request[i] ^ 0xFF);
}

constexpr KvRpcInterface kEcho = {{1, 2, 3}, 1, 0, &Echo};

// The RPC functions take non-const text. The result may only go to functions that read it, because
// writing to a string literal is undefined.
RPC_CSTR Text(const char* text) { return reinterpret_cast<RPC_CSTR>(const_cast<char*>(text)); }

class RpcTest : public ::testing::Test {
 protected:
  // The order matters. The machine's name and address must be in place before the server picks its
  // address, and the protocol must be in use before its bindings can be fetched and registered.
  void SetUp() override {
    KvMachine::Get().Reset();
    KvMachineSetComputerName(u"ALPHA");
    // The process id keeps test processes that run side by side out of each other's endpoint
    // entries.
    fFolder = std::filesystem::temp_directory_path() / ("kv-rpc-test-" + std::to_string(getpid()));
    ::setenv("KV_RPC_DIR", fFolder.c_str(), 1);
    KvMachineSetString(u"HKEY_LOCAL_MACHINE\\KvMachine\\Network\\ALPHA", u"Address", u"127.0.0.1");
    ASSERT_EQ(RPC_S_OK, RpcServerUseProtseqA(Text("ncacn_ip_tcp"), 20, nullptr));
    ASSERT_EQ(RPC_S_OK, RpcServerInqBindings(&fBindings));
    ASSERT_EQ(RPC_S_OK, RpcEpRegisterA(&kEcho, fBindings, nullptr, nullptr));
    ASSERT_EQ(RPC_S_OK, RpcServerRegisterIf(&kEcho, nullptr, nullptr));
    // With dontWait 0 the call blocks until TearDown's stop, so it needs a thread of its own.
    fServer = std::thread([] { RpcServerListen(1, 20, 0); });
  }
  void TearDown() override {
    // A stop asked for before the listening began ends it at once.
    RpcMgmtStopServerListening(nullptr);
    // Joining first means that listening has ended before the interface and the bindings it was
    // set up with are withdrawn.
    fServer.join();
    RpcServerUnregisterIf(&kEcho, nullptr, 0);
    RpcEpUnregister(&kEcho, fBindings, nullptr);
    RpcBindingVectorFree(&fBindings);
    // The time-out outlives the fixture, so a test that shortened it must not affect the next one.
    KvRpcSetIoTimeout(5000);
    ::unsetenv("KV_RPC_DIR");
    std::error_code ec;
    std::filesystem::remove_all(fFolder, ec);
  }
  // Makes one complete client call, from composing the binding to freeing it. The checks are
  // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value.
  RPC_STATUS CallAlpha(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer) {
    RPC_CSTR text = nullptr;
    RPC_BINDING_HANDLE binding = nullptr;
    EXPECT_EQ(RPC_S_OK, RpcStringBindingComposeA(nullptr, Text("ncacn_ip_tcp"), Text("ALPHA"),
                                                 nullptr, nullptr, &text));
    EXPECT_STREQ("ncacn_ip_tcp:ALPHA", reinterpret_cast<const char*>(text));
    EXPECT_EQ(RPC_S_OK, RpcBindingFromStringBindingA(text, &binding));
    // The text is freed before the call, so the binding has to work without it.
    RpcStringFreeA(&text);
    answer->assign(kKvRpcMaxFrame, 0);
    uint32_t got = 0;
    const RPC_STATUS status =
        KvRpcCall(binding, &kEcho, request.data(), static_cast<uint32_t>(request.size()),
                  answer->data(), kKvRpcMaxFrame, &got);
    // Trims the full-size buffer to the bytes received; got starts at 0, so a call that never sets
    // it leaves the answer empty.
    answer->resize(got);
    RpcBindingFree(&binding);
    return status;
  }
  // Reads the first word of the endpoint entry, whose file name is the machine's name in lower
  // case. The result is empty when the file can't be read.
  std::string PortText() const {
    std::ifstream in(fFolder / "alpha.ep");
    std::string port;
    in >> port;
    return port;
  }

  std::filesystem::path fFolder;
  RPC_BINDING_VECTOR* fBindings = nullptr;
  std::thread fServer;
};

TEST_F(RpcTest, ACallReachesTheRoutineWithItsCaller) {
  std::vector<uint8_t> answer;
  // Exactly 20,000 bytes, the longest request that must still pass.
  const std::vector<uint8_t> request(kKvRpcMaxFrame, 0x0F);
  ASSERT_EQ(RPC_S_OK, CallAlpha(request, &answer));
  EXPECT_EQ(std::vector<uint8_t>(kKvRpcMaxFrame, 0xF0), answer);
  EXPECT_EQ("ALPHA", sCaller);
  // One byte past the frame's limit is refused before anything is sent.
  EXPECT_EQ(RPC_S_INVALID_ARG, CallAlpha(std::vector<uint8_t>(kKvRpcMaxFrame + 1), &answer));
}

TEST_F(RpcTest, OnlyTcpBindsAndUnknownMachinesAreUnavailable) {
  RPC_BINDING_HANDLE binding = nullptr;
  EXPECT_EQ(RPC_S_PROTSEQ_NOT_SUPPORTED,
            RpcBindingFromStringBindingA(Text("ncacn_nb_nb:ALPHA"), &binding));
  EXPECT_EQ(RPC_S_PROTSEQ_NOT_SUPPORTED, RpcServerUseProtseqA(Text("ncacn_spx"), 20, nullptr));
  EXPECT_EQ(RPC_S_INVALID_STRING_BINDING, RpcBindingFromStringBindingA(Text("ALPHA"), &binding));
  // Binding to a machine missing from the network table succeeds; the failure shows only when the
  // call is made.
  ASSERT_EQ(RPC_S_OK, RpcBindingFromStringBindingA(Text("ncacn_ip_tcp:BETA"), &binding));
  uint8_t answer[4];
  uint32_t got = 0;
  EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, KvRpcCall(binding, &kEcho, answer, 1, answer, 4, &got));
  RpcBindingFree(&binding);
  // A machine whose table entry leaves loopback is never called.
  KvMachineSetString(u"HKEY_LOCAL_MACHINE\\KvMachine\\Network\\BETA", u"Address", u"10.0.0.5");
  ASSERT_EQ(RPC_S_OK, RpcBindingFromStringBindingA(Text("ncacn_ip_tcp:BETA"), &binding));
  EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, KvRpcCall(binding, &kEcho, answer, 1, answer, 4, &got));
  RpcBindingFree(&binding);
}

TEST_F(RpcTest, APeerThatStopsMidFrameEndsAtTheTimeOut) {
  // Shortens the server's wait for the missing 97 bytes from 5 seconds to 200 milliseconds.
  KvRpcSetIoTimeout(200);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(PortText())));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to));
  // A length of 100 and then 3 bytes: the server gives up and closes.
  const uint8_t partial[] = {100, 0, 0, 0, 1, 2, 3};
  ASSERT_EQ(static_cast<ssize_t>(sizeof partial), send(fd, partial, sizeof partial, 0));
  uint8_t byte = 0;
  // A result of 0 means that the peer closed the connection in order. This socket has no time-out
  // of its own, so the read waits for the server to give up.
  EXPECT_EQ(0, recv(fd, &byte, 1, 0));
  close(fd);
  // A frame longer than the limit is not read at all.
  const int big = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(0, connect(big, reinterpret_cast<sockaddr*>(&to), sizeof to));
  // Read as little-endian, this length is 0x7FFFFFFF, or 2,147,483,647 bytes.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_EQ(4, send(big, huge, sizeof huge, 0));
  EXPECT_EQ(0, recv(big, &byte, 1, 0));
  close(big);
  // The two broken connections must not have ended the server: an ordinary call still succeeds.
  std::vector<uint8_t> answer;
  EXPECT_EQ(RPC_S_OK, CallAlpha({1, 2}, &answer));
}

}  // namespace
