/*
 * Drives the HTTP client calls end to end against a loopback server. The fixture installs the
 * library, looks up its entries and ties a host name to the server's port. Get chains open,
 * connect, request and send and leaves the handles in the fixture, where TearDown closes them.
 * ReadAll then drains the body, and the tests compare the bytes, the number of reads, the last
 * error and what the server saw.
 */
#include "platform/win32/inet/wininet.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/registry/networkhosts.h"
#include "testing/http/loopserver.h"
#include "testing/testmachine.h"

namespace {

// The library as a program finds it: by its bare name and its entries.
class WininetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The install comes before the load, and TearDown mirrors the order: handles closed, library
    // freed, install removed.
    KvInstallWininet();
    fLibrary = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"Wininet.dll"));
    ASSERT_NE(nullptr, fLibrary);
    fOpen = reinterpret_cast<InternetOpenAFn>(GetProcAddress(fLibrary, "InternetOpenA"));
    fConnect = reinterpret_cast<InternetConnectAFn>(GetProcAddress(fLibrary, "InternetConnectA"));
    fRequest = reinterpret_cast<HttpOpenRequestAFn>(GetProcAddress(fLibrary, "HttpOpenRequestA"));
    fSend = reinterpret_cast<HttpSendRequestAFn>(GetProcAddress(fLibrary, "HttpSendRequestA"));
    fQuery = reinterpret_cast<HttpQueryInfoAFn>(GetProcAddress(fLibrary, "HttpQueryInfoA"));
    fRead = reinterpret_cast<InternetReadFileFn>(GetProcAddress(fLibrary, "InternetReadFile"));
    fClose =
        reinterpret_cast<InternetCloseHandleFn>(GetProcAddress(fLibrary, "InternetCloseHandle"));
    ASSERT_TRUE(fOpen && fConnect && fRequest && fSend && fQuery && fRead && fClose);
    KvAddWebHost("lists.kelvane.example", fServer.Port());
  }
  void TearDown() override {
    // Children go before parents: the request, its connection, then the session. Null handles are
    // skipped, as when a test made no request.
    for (HINTERNET h : {fHandle, fConnection, fSession})
      if (h) fClose(h);
    if (fLibrary) FreeLibrary(fLibrary);
    KvRemoveWininet();
  }
  // Sends GET `path` to `host`: the request's handle, or null.
  HINTERNET Get(const char* host, const char* path) {
    fSession = fOpen("GETINKINI", 0, nullptr, nullptr, 0);
    fConnection = fConnect(fSession, host, 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    const char* accept[] = {"*/*", nullptr};
    fHandle = fRequest(fConnection, "GET", path, "HTTP/1.0", "", accept, 0xA4000000, 0);
    // A failed send answers null but leaves fHandle set, so TearDown still closes the request.
    return fHandle && fSend(fHandle, nullptr, 0, nullptr, 0) ? fHandle : nullptr;
  }
  // Reads until a call succeeds with 0 bytes. `chunk` may be at most 64, the size of the buffer.
  // `reads` is added to and `failed` is only ever set, so the caller initialises both; after a
  // failure the bytes that came before it are still returned.
  std::string ReadAll(HINTERNET h, DWORD chunk, int* reads, bool* failed) {
    std::string out;
    char buffer[64];
    for (;;) {
      // Starts as non-zero so that the end of the body is seen only when the call itself writes 0.
      DWORD got = 0xFFFF;
      if (!fRead(h, buffer, chunk, &got)) {
        *failed = true;
        return out;
      }
      if (got == 0) return out;
      EXPECT_LE(got, chunk);
      ++*reads;
      out.append(buffer, got);
    }
  }

  KvFreshMachine fMachine;
  KvLoopbackServer fServer;
  HMODULE fLibrary = nullptr;
  HINTERNET fSession = nullptr, fConnection = nullptr, fHandle = nullptr;
  InternetOpenAFn fOpen = nullptr;
  InternetConnectAFn fConnect = nullptr;
  HttpOpenRequestAFn fRequest = nullptr;
  HttpSendRequestAFn fSend = nullptr;
  HttpQueryInfoAFn fQuery = nullptr;
  InternetReadFileFn fRead = nullptr;
  InternetCloseHandleFn fClose = nullptr;
};

TEST_F(WininetTest, AGetReachesTheMappedHostAndReadsInTheSizesAsked) {
  fServer.SetReply("HTTP/1.0 200 OK\r\nContent-Length: 24\r\n\r\n[Retailers]\r\n1=My Shop\r\n");
  HINTERNET h = Get("lists.kelvane.example", "/supplyway/retailers.ini");
  ASSERT_NE(nullptr, h);
  DWORD length = 0, size = sizeof length;
  ASSERT_TRUE(
      fQuery(h, HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_CONTENT_LENGTH, &length, &size, nullptr));
  EXPECT_EQ(24u, length);
  int reads = 0;
  bool failed = false;
  EXPECT_EQ("[Retailers]\r\n1=My Shop\r\n", ReadAll(h, 5, &reads, &failed));
  // 24 bytes in steps of 5 arrive as 5 + 5 + 5 + 5 + 4; the closing read of 0 bytes is not
  // counted.
  EXPECT_EQ(5, reads);
  EXPECT_FALSE(failed);
  const auto requests = fServer.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("GET", requests[0].fMethod);
  EXPECT_EQ("/supplyway/retailers.ini", requests[0].fTarget);
  EXPECT_EQ("lists.kelvane.example", requests[0].fHost);
}

TEST_F(WininetTest, NoLengthAnEarlyEndAndAnUnknownHost) {
  // Without a length the header is not found; the body reads to its end.
  fServer.SetReply("HTTP/1.0 200 OK\r\n\r\nabc");
  HINTERNET h = Get("lists.kelvane.example", "/a");
  ASSERT_NE(nullptr, h);
  DWORD length = 0, size = sizeof length;
  EXPECT_FALSE(fQuery(h, 0x20000005, &length, &size, nullptr));
  EXPECT_EQ(ERROR_HTTP_HEADER_NOT_FOUND, GetLastError());
  int reads = 0;
  bool failed = false;
  EXPECT_EQ("abc", ReadAll(h, 64, &reads, &failed));
  EXPECT_FALSE(failed);
  // Running the pair by hand closes this request and loads the library anew, while fMachine and
  // fServer live on through the whole test.
  TearDown();
  SetUp();

  // A response that ends before its length hands out what came, then fails.
  fServer.SetReply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
  h = Get("lists.kelvane.example", "/b");
  ASSERT_NE(nullptr, h);
  reads = 0;
  EXPECT_EQ("only ten b", ReadAll(h, 64, &reads, &failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(ERROR_INTERNET_CONNECTION_RESET, GetLastError());
  TearDown();
  SetUp();

  // A host the network does not know costs no request.
  const size_t before = KvWininetRequestsSent();
  // Taken as a baseline because the same server has already answered the two requests above.
  const size_t served = fServer.Requests().size();
  EXPECT_EQ(nullptr, Get("elsewhere.example", "/c"));
  EXPECT_EQ(ERROR_INTERNET_NAME_NOT_RESOLVED, GetLastError());
  EXPECT_EQ(before, KvWininetRequestsSent());
  EXPECT_EQ(served, fServer.Requests().size());
}

}  // namespace
