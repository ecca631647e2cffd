// The system's Internet library of the stand-in layer: "Wininet.dll" with
// the ten functions a program looks up by name, over libcurl. Host names
// resolve only through the simulated network's web hosts (networkhosts.h); any
// other host fails with ERROR_INTERNET_NAME_NOT_RESOLVED before a byte is
// sent. Every wait has a time-out.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

using HINTERNET = void*;
using INTERNET_PORT = uint16_t;

inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// The functions' types, as a program that looks them up declares them.
using InternetAttemptConnectFn = DWORD (*)(DWORD reserved);
using InternetOpenAFn = HINTERNET (*)(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass,
                                      DWORD flags);
using InternetConnectAFn = HINTERNET (*)(HINTERNET session, LPCSTR host, INTERNET_PORT port,
                                         LPCSTR user, LPCSTR password, DWORD service, DWORD flags,
                                         DWORD_PTR context);
using HttpOpenRequestAFn = HINTERNET (*)(HINTERNET connection, LPCSTR verb, LPCSTR path,
                                         LPCSTR version, LPCSTR referrer, LPCSTR* acceptTypes,
                                         DWORD flags, DWORD_PTR context);
using HttpSendRequestAFn = BOOL (*)(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                    LPVOID body, DWORD bodyLength);
using HttpQueryInfoAFn = BOOL (*)(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD size,
                                  LPDWORD index);
using InternetReadFileFn = BOOL (*)(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
using InternetCloseHandleFn = BOOL (*)(HINTERNET handle);
using InternetOpenUrlAFn = HINTERNET (*)(HINTERNET session, LPCSTR url, LPCSTR headers,
                                         DWORD headersLength, DWORD flags, DWORD_PTR context);
using InternetCheckConnectionAFn = BOOL (*)(LPCSTR url, DWORD flags, DWORD reserved);

// Registers "Wininet.dll" in the system folder of the machine (loaded by
// its bare name); the removal unregisters it.
void KvInstallWininet();
void KvRemoveWininet();
// Requests this process has put on the wire.
size_t KvWininetRequestsSent();
